/*
 * Wraps IPv4 TCP and UDP sockets for the rest of the program. TcpConnect, TcpListen, TcpAccept and
 * UdpBind hand out descriptors that the caller owns and gives back through CloseSocket. The
 * transfer functions repeat calls interrupted by a signal, and pass MSG_NOSIGNAL when sending so
 * that a closed connection gives an error instead of SIGPIPE.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/name_lookup.h"

namespace castora::net {

// POSIX sockets need no start-up or shutdown, so both calls do nothing.
bool StartNetworking() { return true; }
void StopNetworking() {}

SocketHandle TcpConnect(const std::string& host, uint16_t port, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  uint32_t address = 0;
  if (!LookUpIPv4(host, &address, timeout_ms)) return kInvalidSocket;
  // Assigned without htonl, so LookUpIPv4 has to deliver network byte order.
  addr.sin_addr.s_addr = address;
  int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start).count());
  // The lookup and the connection share one time limit: of 5000 ms, a lookup of 1200 ms leaves
  // 3800 ms for connecting.
  int remaining = timeout_ms - elapsed;
  if (remaining <= 0) return kInvalidSocket;

  // Non-blocking, so that poll can bound the wait for the connection.
  SocketHandle s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return kInvalidSocket;
  int rc = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno != EINPROGRESS) {
    close(s);
    return kInvalidSocket;
  }
  if (rc != 0) {
    pollfd p{static_cast<int>(s), POLLOUT, 0};
    int pr;
    do {
      pr = poll(&p, 1, remaining);
    } while (pr < 0 && errno == EINTR);
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connection also ends the poll, so SO_ERROR has to confirm success. pr is 0 on a
    // time-out.
    if (pr <= 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(s);
      return kInvalidSocket;
    }
  }
  // Back to blocking mode: SendAll and RecvExact treat EAGAIN as a failure.
  int flags = fcntl(s, F_GETFL, 0);
  fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

SocketHandle TcpListen(const std::string& address, uint16_t port, int backlog) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return kInvalidSocket;
  SocketHandle s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kInvalidSocket;
  int one = 1;
  // Lets a restarted program bind while old connections on the port are still in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, backlog) != 0) {
    close(s);
    return kInvalidSocket;
  }
  return s;
}

SocketHandle TcpAccept(SocketHandle listener, std::string* peer_address) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  SocketHandle s;
  do {
    s = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return kInvalidSocket;
  if (peer_address) *peer_address = FormatIPv4(ntohl(peer.sin_addr.s_addr));
  return s;
}

// Tells which port the system chose after binding to port 0. A result of 0 means failure.
uint16_t LocalPort(SocketHandle s) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

bool SendAll(SocketHandle s, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  // send may take just part: if 400 of 1000 bytes go, p moves on by 400 and 600 remain. A length
  // of 0 succeeds without touching the socket.
  while (length > 0) {
    ssize_t n = send(s, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

int WaitWritable(SocketHandle s, int timeout_ms) {
  pollfd p{static_cast<int>(s), POLLOUT, 0};
  int rc;
  do {
    rc = poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0 || (p.revents & (POLLERR | POLLNVAL))) return -1;
  return rc == 0 ? 0 : 1;  // after a shutdown the send itself reports the end
}

long SendAvailable(SocketHandle s, const void* data, size_t length) {
  ssize_t n;
  do {
    // MSG_DONTWAIT makes this one call non-blocking while the socket itself stays blocking.
    n = send(s, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  // 0 means there is no room now and the caller can try again after WaitWritable; -1 is a real
  // error.
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return static_cast<long>(n);
}

bool RecvExact(SocketHandle s, void* data, size_t length) {
  char* p = static_cast<char*>(data);
  while (length > 0) {
    ssize_t n = recv(s, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer closed. The buffer may then be partly filled, and the caller is not told
    // how far.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Returns as soon as some data is there: 0 means the peer closed, and a negative result is an
// error or an expired SetRecvTimeout.
long RecvSome(SocketHandle s, void* data, size_t length) {
  ssize_t n;
  do {
    n = recv(s, data, length, 0);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

int WaitReadable(SocketHandle s, int timeout_ms) {
  pollfd p{static_cast<int>(s), POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  // Also returned for a closed or broken connection; the next recv tells which.
  return 1;
}

namespace {
bool SetTimeout(SocketHandle s, int option, int timeout_ms) {
  // 2500 ms becomes 2 s and 500000 microseconds. A value of 0 means no time limit.
  timeval tv{};
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  return setsockopt(s, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}
}  // namespace

bool SetRecvTimeout(SocketHandle s, int timeout_ms) { return SetTimeout(s, SO_RCVTIMEO, timeout_ms); }
bool SetSendTimeout(SocketHandle s, int timeout_ms) { return SetTimeout(s, SO_SNDTIMEO, timeout_ms); }

// Turning this on disables Nagle's algorithm, so small writes go out without waiting for earlier
// data to be acknowledged.
bool SetNoDelay(SocketHandle s, bool on) {
  int v = on ? 1 : 0;
  return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0;
}

SocketHandle UdpBind(uint16_t port, bool allow_broadcast) {
  SocketHandle s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kInvalidSocket;
  int one = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // Without this option, Linux refuses to send to a broadcast address.
  if (allow_broadcast) setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(s);
    return kInvalidSocket;
  }
  return s;
}

bool UdpSendTo(SocketHandle s, const std::string& ipv4, uint16_t port, const void* data, size_t length) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr) != 1) return false;
  return sendto(s, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
         static_cast<ssize_t>(length);
}

// One call takes one datagram; whatever does not fit in length bytes is lost.
long UdpRecvFrom(SocketHandle s, void* data, size_t length, std::string* peer_ipv4, uint16_t* peer_port) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  ssize_t n;
  do {
    n = recvfrom(s, data, length, 0, reinterpret_cast<sockaddr*>(&peer), &len);
  } while (n < 0 && errno == EINTR);
  // 0 is a valid empty datagram, so the sender is reported for it too.
  if (n >= 0) {
    if (peer_ipv4) *peer_ipv4 = FormatIPv4(ntohl(peer.sin_addr.s_addr));
    if (peer_port) *peer_port = ntohs(peer.sin_port);
  }
  return static_cast<long>(n);
}

void ShutdownSocket(SocketHandle s) {
  // Wakes a thread blocked on the socket while the descriptor stays open, so its number cannot be
  // reused under that thread.
  if (s != kInvalidSocket) shutdown(s, SHUT_RDWR);
}

void CloseSocket(SocketHandle& s) {
  if (s != kInvalidSocket) close(s);
  // Resetting the caller's handle makes a second call harmless.
  s = kInvalidSocket;
}

}  // namespace castora::net
