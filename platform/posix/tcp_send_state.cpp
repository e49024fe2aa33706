// The video socket's send state from Linux's own TCP figures (kept apart from
// socket.cpp: the kernel's tcp.h and the C library's do not go together).
#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

#include "platform/socket.h"

namespace castora::net {

bool QueryTcpSendState(SocketHandle s, TcpSendState* state) {
  *state = TcpSendState{};
  int queued = 0;
  if (s == kInvalidSocket || ioctl(static_cast<int>(s), SIOCOUTQ, &queued) != 0) return false;
  state->unackedBytes = queued;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
      length >= offsetof(tcp_info, tcpi_delivery_rate) + sizeof info.tcpi_delivery_rate &&
      !info.tcpi_delivery_rate_app_limited) {
    state->deliveredBytesPerSecond = static_cast<int64_t>(info.tcpi_delivery_rate);
  }
  return true;
}

bool LimitUnsentBytes(SocketHandle s, int bytes) {
  return s != kInvalidSocket &&
         setsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes) == 0;
}

}  // namespace castora::net
