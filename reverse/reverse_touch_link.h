#pragma once
// The reverse-touch channel (receiver port 11110): opened and closed by the
// reverse-mirror service, written by the windowed player window. All three calls come
// from the user-interface thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/socket.h"
#include "session/receiver_protocol.h"

namespace castora {

class ReverseTouchLink {
 public:
  virtual ~ReverseTouchLink() = default;
  // Connects to the receiver's reverse-touch port. False when that fails.
  virtual bool OpenReverseTouch() = 0;
  virtual void CloseReverseTouch() = 0;
  // Sends one frame; false when there is no connection or the send failed.
  virtual bool SendReverseTouch(const uint8_t* data, size_t length) = 0;
};

// A reverse-touch channel of its own to one receiver address, for callers without a
// session object (tools, tests).
class TcpReverseTouchLink : public ReverseTouchLink {
 public:
  explicit TcpReverseTouchLink(std::string address, uint16_t port = proto::kReverseTouchPort);
  ~TcpReverseTouchLink() override;
  bool OpenReverseTouch() override;
  void CloseReverseTouch() override;
  bool SendReverseTouch(const uint8_t* data, size_t length) override;

 private:
  std::string address_;
  uint16_t port_;
  net::SocketHandle socket_ = net::kInvalidSocket;
};

}  // namespace castora
