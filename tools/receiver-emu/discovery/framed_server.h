#pragma once
// A TCP service that speaks length-framed FlatBuffers messages: one accept thread and
// one reader thread per connection. Used by the emulated query server and manager
// service. A frame whose announced length is above the bound closes that connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace castora::emu {

class FramedServer {
 public:
  // Called on the connection's reader thread with every received buffer.
  using Handler = std::function<void(int connection, const std::vector<uint8_t>& buffer)>;

  FramedServer() = default;
  ~FramedServer();
  FramedServer(const FramedServer&) = delete;
  FramedServer& operator=(const FramedServer&) = delete;

  // Listens on address:port (port 0 picks a free one). False when it can't bind.
  bool Start(const std::string& address, uint16_t port, Handler handler);
  void Stop();
  uint16_t Port() const { return port_; }

  // Frames and sends one buffer on one connection, or on every open one.
  bool Send(int connection, const std::vector<uint8_t>& buffer);
  void SendToAll(const std::vector<uint8_t>& buffer);
  // Writes bytes as they are (no length added) on every open connection.
  void SendRawToAll(const std::vector<uint8_t>& bytes);
  // Shuts every open connection down from this side.
  void CloseConnections();
  int ConnectionsAccepted() const { return accepted_.load(); }
  int OpenConnections() const;

 private:
  struct Connection {
    net::SocketHandle socket = net::kInvalidSocket;
    std::mutex send_mutex;
    std::thread reader;
    std::atomic<bool> open{true};
  };
  void AcceptFunc();
  void ReadFunc(int id, std::shared_ptr<Connection> connection);

  Handler handler_;
  net::SocketHandle listener_ = net::kInvalidSocket;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::thread accept_thread_;
  std::atomic<int> accepted_{0};
  mutable std::mutex connections_mutex_;
  std::map<int, std::shared_ptr<Connection>> connections_;
};

}  // namespace castora::emu
