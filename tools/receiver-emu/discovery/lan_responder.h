#pragma once
// The receiver's answer to the LAN search: listens on UDP 11105 (all addresses, so the
// loopback broadcast 127.255.255.255 reaches it) and answers every probe with its
// status, name and version to the port the probe came from.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace castora::emu {

struct LanResponderConfig {
  uint8_t status = 0;
  std::string name = "Receiver Emulator";  // UTF-8
  std::string version = "2.1.7";
  int8_t offset = 1;  // n of the reply (1 or more here): the status byte sits at n + 1
};

// The reply datagram for a configuration (lengths little-endian, see discovery/lan_reply.h).
std::vector<uint8_t> BuildLanReply(const LanResponderConfig& config);

class LanResponder {
 public:
  explicit LanResponder(LanResponderConfig config = {});
  ~LanResponder();
  LanResponder(const LanResponder&) = delete;
  LanResponder& operator=(const LanResponder&) = delete;

  bool Start(uint16_t port = 11105);
  void Stop();
  void SetConfig(const LanResponderConfig& config);
  // When set, answers with these bytes instead of the built reply.
  void SetRawReply(std::vector<uint8_t> bytes);
  // Stops answering (probes are still counted).
  void SetSilent(bool silent) { silent_.store(silent); }
  int ProbesReceived() const { return probes_.load(); }

 private:
  void ServeFunc();

  net::SocketHandle socket_ = net::kInvalidSocket;
  std::atomic<bool> running_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> probes_{0};
  std::thread thread_;
  std::mutex config_mutex_;
  std::vector<uint8_t> reply_;
};

}  // namespace castora::emu
