/*
 * Collects touch frames in the background while other threads inspect them or wait for them with a
 * time limit. Start may be called again, as it stops the earlier run first; the recorded touches
 * and the connection count carry over from one run to the next.
 */
#pragma once
// The emulator's reverse-touch port: accepts the sender's connection on port 11110 and
// records every 19-byte touch frame it sends.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace castora::emu {

struct RecordedRevTouch {
  uint32_t marker = 0;
  uint32_t length = 0;
  uint32_t timeOfDay = 0;
  uint8_t action = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  bool wellFormed = false;  // marker, length 19 and the two fixed bytes as expected
};

class RevTouchRecorder {
 public:
  RevTouchRecorder() = default;
  ~RevTouchRecorder();
  RevTouchRecorder(const RevTouchRecorder&) = delete;
  RevTouchRecorder& operator=(const RevTouchRecorder&) = delete;

  bool Start(const std::string& address = "127.0.0.1", uint16_t port = 11110);
  void Stop();
  uint16_t Port() const { return port_; }

  // Returns a copy, so the caller can go through it while readers add more.
  std::vector<RecordedRevTouch> Touches() const;
  int Connections() const { return connections_.load(); }
  bool WaitForTouches(size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForConnections(int count, std::chrono::milliseconds timeout) const;

 private:
  void AcceptFunc();
  void ReadFunc(net::SocketHandle client);

  net::SocketHandle listener_ = net::kInvalidSocket;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread acceptThread_;
  // Guards the three vectors below; mutable so that the const waits and Touches can lock it.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedRevTouch> touches_;
  // Handles stay here until Stop, even after the peer has left.
  std::vector<net::SocketHandle> clients_;
  std::vector<std::thread> readers_;
  std::atomic<int> connections_{0};
};

}  // namespace castora::emu
