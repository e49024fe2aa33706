#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include "platform/name_lookup.h"

namespace castora::net {
namespace {

constexpr WORD kWinsockVersion = MAKEWORD(2, 2);

SOCKET Native(SocketHandle s) { return static_cast<SOCKET>(s); }

// Winsock takes int lengths: larger buffers go in pieces.
int ChunkLength(size_t length) {
  constexpr size_t kMaxChunk = 1u << 30;
  return static_cast<int>(length < kMaxChunk ? length : kMaxChunk);
}

// Winsock's shutdown ends neither an accept in progress nor a receive on an unconnected
// (UDP) socket, and a send in progress holds off a shutdown (Wine defers it; Windows does
// not promise to end the send). Every socket made here is therefore non-blocking and
// registered with a shut-down flag and its time-outs; the calls that wait, wait in short
// select() slices, ending when ShutdownSocket has set the flag.
constexpr int kShutdownCheckIntervalMs = 50;
constexpr int kNoTimeout = 0;

struct SocketState {
  std::atomic<bool> shut_down{false};
  std::atomic<int> recv_timeout_ms{kNoTimeout};
  std::atomic<int> send_timeout_ms{kNoTimeout};
};

class SocketRegistry {
 public:
  void Add(SOCKET s) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_[s] = std::make_shared<SocketState>();
  }
  std::shared_ptr<SocketState> Find(SOCKET s) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sockets_.find(s);
    return it == sockets_.end() ? nullptr : it->second;
  }
  void Remove(SOCKET s) {
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(s);
  }

 private:
  std::mutex mutex_;
  std::map<SOCKET, std::shared_ptr<SocketState>> sockets_;
};

SocketRegistry& Sockets() {
  static SocketRegistry registry;
  return registry;
}

bool SetBlocking(SOCKET s, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0;
}

SocketHandle Registered(SOCKET s) {
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  SetBlocking(s, false);
  Sockets().Add(s);
  return static_cast<SocketHandle>(s);
}

bool WouldBlock() { return WSAGetLastError() == WSAEWOULDBLOCK; }

// select() on one socket; 1 ready, 0 time-out, -1 error. A failed connect is reported
// in the exception set, so a wait for writing watches it too.
int WaitFor(SOCKET s, bool for_write, int timeout_ms) {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  fd_set failed;
  FD_ZERO(&failed);
  FD_SET(s, &failed);
  timeval tv{};
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  int rc = select(0, for_write ? nullptr : &ready, for_write ? &ready : nullptr, for_write ? &failed : nullptr,
                  timeout_ms < 0 ? nullptr : &tv);
  if (rc == SOCKET_ERROR) return -1;
  if (rc == 0) return 0;
  return FD_ISSET(s, &ready) ? 1 : -1;
}

// 1 ready, 0 time-out (timeout_ms; kNoTimeout waits without end), -1 error or shut down.
int WaitUnlessShutDown(SOCKET s, bool for_write, int timeout_ms) {
  std::shared_ptr<SocketState> state = Sockets().Find(s);
  if (!state) return WaitFor(s, for_write, timeout_ms == kNoTimeout ? -1 : timeout_ms);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Data that is already there is taken even when the time-out has passed meanwhile.
  for (;;) {
    if (state->shut_down.load()) return -1;
    int slice = kShutdownCheckIntervalMs;
    bool last = false;
    if (timeout_ms != kNoTimeout) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= slice) {
        slice = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        last = true;
      }
    }
    int rc = WaitFor(s, for_write, slice);
    if (rc != 0) return state->shut_down.load() ? -1 : rc;
    if (last) return 0;
  }
}

int Timeout(SOCKET s, std::atomic<int> SocketState::*which) {
  std::shared_ptr<SocketState> state = Sockets().Find(s);
  return state ? (*state.*which).load() : kNoTimeout;
}

bool IsShutDown(SOCKET s) {
  std::shared_ptr<SocketState> state = Sockets().Find(s);
  return state && state->shut_down.load();
}

// 1 readable, 0 time-out (the socket's receive time-out, when set), -1 error or shut down.
int WaitForDataUnlessShutDown(SOCKET s) {
  return WaitUnlessShutDown(s, false, Timeout(s, &SocketState::recv_timeout_ms));
}

}  // namespace

bool StartNetworking() {
  WSADATA data{};
  if (WSAStartup(kWinsockVersion, &data) != 0) return false;
  if (data.wVersion != kWinsockVersion) {
    WSACleanup();
    return false;
  }
  return true;
}

void StopNetworking() { WSACleanup(); }

SocketHandle TcpConnect(const std::string& host, uint16_t port, int timeout_ms) {
  auto start = std::chrono::steady_clock::now();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  uint32_t address = 0;
  if (!LookUpIPv4(host, &address, timeout_ms)) return kInvalidSocket;
  addr.sin_addr.s_addr = address;
  int elapsed = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start).count());
  int remaining = timeout_ms - elapsed;
  if (remaining <= 0) return kInvalidSocket;

  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  SetBlocking(s, false);
  int rc = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
    closesocket(s);
    return kInvalidSocket;
  }
  if (rc != 0) {
    int err = 0;
    int len = sizeof err;
    if (WaitFor(s, true, remaining) != 1 ||
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 || err != 0) {
      closesocket(s);
      return kInvalidSocket;
    }
  }
  return Registered(s);
}

SocketHandle TcpListen(const std::string& address, uint16_t port, int backlog) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) return kInvalidSocket;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  // Winsock's SO_REUSEADDR would let another program take the port; the exclusive
  // option keeps it ours (rebinding after TIME_WAIT is allowed on Windows anyway).
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, backlog) != 0) {
    closesocket(s);
    return kInvalidSocket;
  }
  return Registered(s);
}

SocketHandle TcpAccept(SocketHandle listener, std::string* peer_address) {
  sockaddr_in peer{};
  SOCKET s = INVALID_SOCKET;
  while (s == INVALID_SOCKET) {
    if (WaitForDataUnlessShutDown(Native(listener)) != 1) return kInvalidSocket;
    int len = sizeof peer;
    s = accept(Native(listener), reinterpret_cast<sockaddr*>(&peer), &len);
    if (s == INVALID_SOCKET && !WouldBlock()) return kInvalidSocket;  // else the caller left before we took it
  }
  if (peer_address) *peer_address = FormatIPv4(ntohl(peer.sin_addr.s_addr));
  return Registered(s);
}

uint16_t LocalPort(SocketHandle s) {
  sockaddr_in addr{};
  int len = sizeof addr;
  if (getsockname(Native(s), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

long SendAvailable(SocketHandle s, const void* data, size_t length) {
  if (IsShutDown(Native(s))) return -1;
  int n = send(Native(s), static_cast<const char*>(data), ChunkLength(length), 0);
  if (n == SOCKET_ERROR) return WouldBlock() ? 0 : -1;
  return n;
}

int WaitWritable(SocketHandle s, int timeout_ms) {
  // A wait of 0 here means "without end": a look without waiting waits a millisecond.
  return WaitUnlessShutDown(Native(s), true, timeout_ms < 0 ? kNoTimeout : (timeout_ms > 0 ? timeout_ms : 1));
}

// The send time-out bounds the whole call: no room for that long ends it.
bool SendAll(SocketHandle s, const void* data, size_t length) {
  const int timeout_ms = Timeout(Native(s), &SocketState::send_timeout_ms);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    long n = SendAvailable(s, p, length);
    if (n < 0) return false;
    if (n > 0) {
      p += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    int wait_ms = kNoTimeout;
    if (timeout_ms != kNoTimeout) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(left.count());
    }
    if (WaitUnlessShutDown(Native(s), true, wait_ms) != 1) return false;
  }
  return true;
}

// One receive after the wait for data; a wake-up without data waits again.
long RecvAfterWait(SOCKET s, char* data, size_t length) {
  for (;;) {
    if (WaitForDataUnlessShutDown(s) != 1) return -1;
    int n = recv(s, data, ChunkLength(length), 0);
    if (n != SOCKET_ERROR || !WouldBlock()) return n;
  }
}

bool RecvExact(SocketHandle s, void* data, size_t length) {
  char* p = static_cast<char*>(data);
  while (length > 0) {
    long n = RecvAfterWait(Native(s), p, length);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

long RecvSome(SocketHandle s, void* data, size_t length) {
  return RecvAfterWait(Native(s), static_cast<char*>(data), length);
}

int WaitReadable(SocketHandle s, int timeout_ms) { return WaitFor(Native(s), false, timeout_ms); }

namespace {
bool SetTimeout(SocketHandle s, int option, int timeout_ms) {
  DWORD ms = timeout_ms > 0 ? static_cast<DWORD>(timeout_ms) : 0;
  return setsockopt(Native(s), SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}
}  // namespace

bool SetRecvTimeout(SocketHandle s, int timeout_ms) {
  if (std::shared_ptr<SocketState> state = Sockets().Find(Native(s)))
    state->recv_timeout_ms = timeout_ms > 0 ? timeout_ms : kNoTimeout;
  return SetTimeout(s, SO_RCVTIMEO, timeout_ms);
}
bool SetSendTimeout(SocketHandle s, int timeout_ms) {
  if (std::shared_ptr<SocketState> state = Sockets().Find(Native(s)))
    state->send_timeout_ms = timeout_ms > 0 ? timeout_ms : kNoTimeout;
  return SetTimeout(s, SO_SNDTIMEO, timeout_ms);
}

bool SetNoDelay(SocketHandle s, bool on) {
  BOOL v = on ? TRUE : FALSE;
  return setsockopt(Native(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

SocketHandle UdpBind(uint16_t port, bool allow_broadcast) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  if (allow_broadcast) setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closesocket(s);
    return kInvalidSocket;
  }
  return Registered(s);
}

bool UdpSendTo(SocketHandle s, const std::string& ipv4, uint16_t port, const void* data, size_t length) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (inet_pton(AF_INET, ipv4.c_str(), &addr.sin_addr) != 1) return false;
  if (length > static_cast<size_t>(ChunkLength(length))) return false;
  return sendto(Native(s), static_cast<const char*>(data), static_cast<int>(length), 0,
                reinterpret_cast<sockaddr*>(&addr), sizeof addr) == static_cast<int>(length);
}

long UdpRecvFrom(SocketHandle s, void* data, size_t length, std::string* peer_ipv4, uint16_t* peer_port) {
  sockaddr_in peer{};
  int n = SOCKET_ERROR;
  do {
    if (WaitForDataUnlessShutDown(Native(s)) != 1) return -1;
    int len = sizeof peer;
    n = recvfrom(Native(s), static_cast<char*>(data), ChunkLength(length), 0, reinterpret_cast<sockaddr*>(&peer),
                 &len);
  } while (n == SOCKET_ERROR && WouldBlock());
  if (n >= 0) {
    if (peer_ipv4) *peer_ipv4 = FormatIPv4(ntohl(peer.sin_addr.s_addr));
    if (peer_port) *peer_port = ntohs(peer.sin_port);
  }
  return n;
}

void ShutdownSocket(SocketHandle s) {
  if (s == kInvalidSocket) return;
  if (std::shared_ptr<SocketState> state = Sockets().Find(Native(s))) state->shut_down = true;
  shutdown(Native(s), SD_BOTH);
}

void CloseSocket(SocketHandle& s) {
  if (s != kInvalidSocket) {
    Sockets().Remove(Native(s));
    closesocket(Native(s));
  }
  s = kInvalidSocket;
}

}  // namespace castora::net

namespace castora::net {

// Winsock does not tell how much of the written data the peer acknowledged.
bool QueryTcpSendState(SocketHandle, TcpSendState* state) {
  *state = TcpSendState{};
  return false;
}

// No not-sent low-water mark here: a small send buffer keeps what waits in the system small.
bool LimitUnsentBytes(SocketHandle s, int bytes) {
  return setsockopt(Native(s), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) == 0;
}

}  // namespace castora::net
