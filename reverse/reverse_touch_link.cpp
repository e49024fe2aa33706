/*
 * Holds one TCP connection for touch frames; opening again closes the earlier connection first,
 * and destruction closes the last.
 */
#include "reverse/reverse_touch_link.h"

namespace castora {
namespace {
constexpr int kConnectTimeoutMs = 3000;
}

TcpReverseTouchLink::TcpReverseTouchLink(std::string address, uint16_t port)
    : address_(std::move(address)), port_(port) {}

TcpReverseTouchLink::~TcpReverseTouchLink() { CloseReverseTouch(); }

bool TcpReverseTouchLink::OpenReverseTouch() {
  CloseReverseTouch();
  socket_ = net::TcpConnect(address_, port_, kConnectTimeoutMs);
  // After a failure socket_ is invalid, so SendReverseTouch returns false without trying to send.
  return socket_ != net::kInvalidSocket;
}

void TcpReverseTouchLink::CloseReverseTouch() { net::CloseSocket(socket_); }

bool TcpReverseTouchLink::SendReverseTouch(const uint8_t* data, size_t length) {
  if (socket_ == net::kInvalidSocket) return false;
  return net::SendAll(socket_, data, length);
}

}  // namespace castora
