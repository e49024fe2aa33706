/*
 * Receives 4-byte messages over a local socket and sends them. Listen claims the path, binds the
 * socket and starts a thread; Run then polls a wake pipe, the listening socket and the connected
 * clients together. AcceptClients adds connections of the same user, ReadFrom collects their bytes
 * and calls the handler, and Stop wakes the thread, joins it and cleans up. The client list is
 * local to Run, so it needs no lock.
 */
#include "platform/posix/peer_message_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/single_instance.h"
#include "platform/trace.h"
#include "platform/window_messages.h"

namespace castora {

using Clock = std::chrono::steady_clock;

// One accepted connection. The deadline is fixed at accept, so sending bytes slowly does not
// extend it.
struct PeerMessageListener::Client {
  int fd;
  Clock::time_point deadline;
  size_t have = 0;
  unsigned char bytes[kPeerMessageBytes] = {};
};

namespace {

constexpr int kListenBacklog = 8;
constexpr mode_t kSocketFileMode = 0600;

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  // The path needs room for its terminating zero: with Linux's 108-byte sun_path, 107 characters
  // fit and 108 do not.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The kernel supplies these credentials, not the peer's data. When they cannot be read, the peer
// counts as another user.
bool PeerIsSameUser(int fd) {
  struct ucred cred {};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  return cred.uid == getuid();
}

// True when a process accepts connections on the socket file at address.
bool SomeoneListens(const sockaddr_un& address) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;  // cannot tell: the file is left alone
  // Just these two errors show that nobody answers. Any other, such as EAGAIN from a full queue,
  // counts as a listener, so the file is kept.
  const bool refused = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       (errno == ECONNREFUSED || errno == ENOENT);
  close(probe);
  return !refused;
}

// Bytes D1 0B 00 00 give 0x0BD1, which is 3025. The top byte is cast first because shifting an int
// by 24 could reach its sign bit.
uint32_t LittleEndian(const unsigned char* b) {
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

bool AcceptErrorIsTransient(int error) { return error == EINTR || error == ECONNABORTED || error == EPROTO; }

int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  // Rounded up, so 0.4 ms waits 1 ms instead of polling with 0 until the deadline. The cap of one
  // minute keeps the value within int; Run computes the rest again after waking.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return static_cast<int>(std::min<long long>(ms, 60 * 1000));
}

}  // namespace

std::string PeerMessageSocketPath() {
  const std::string folder = UserRuntimeFolder();
  if (folder.empty()) return "";
  return folder + "/castora-" + std::to_string(getuid()) + ".sock";
}

PeerMessageListener::PeerMessageListener(Handler handler, PeerListenerLimits limits)
    : handler_(std::move(handler)), limits_(limits) {}

PeerMessageListener::~PeerMessageListener() { Stop(); }

bool PeerMessageListener::ClaimPath(const std::string& path) {
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link is refused below as not being a socket.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    failure_ = "cannot check " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
    failure_ = path + " is taken by a file that is not this user's socket; it is left alone";
    return false;
  }
  sockaddr_un address;
  MakeAddress(path, &address);
  if (SomeoneListens(address)) {
    failure_ = "another program listens on " + path;
    return false;
  }
  unlink(path.c_str());  // left by an instance that ended
  return true;
}

bool PeerMessageListener::Listen(const std::string& path) {
  failure_.clear();
  if (thread_.joinable()) {
    failure_ = "already listening on " + path_;
    return false;
  }
  sockaddr_un address;
  if (path.empty()) {
    failure_ = "no safe runtime folder for the socket";
    return false;
  }
  if (!MakeAddress(path, &address)) {
    failure_ = "the socket path is too long: " + path;
    return false;
  }
  if (!ClaimPath(path)) return false;
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  struct stat st {};
  auto fail = [this](const std::string& what) {
    // errno is read before close, which could change it.
    failure_ = what + ": " + std::strerror(errno);
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  if (listenFd_ < 0) return fail("cannot make a socket");
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return fail("cannot bind " + path);
  if (lstat(path.c_str(), &st) != 0) return fail("cannot check " + path);
  // Device and inode identify this very file, so that Stop can tell it from a later one at the
  // same path.
  socketDevice_ = st.st_dev;
  socketInode_ = st.st_ino;
  path_ = path;
  if (chmod(path.c_str(), kSocketFileMode) != 0 || listen(listenFd_, kListenBacklog) != 0 ||
      pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    // unlink may overwrite the errno that fail puts into the message.
    const int error = errno;
    unlink(path.c_str());
    errno = error;
    return fail("cannot listen on " + path);
  }
  // Started last, when the descriptors and path_ that the thread and Stop use are set.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PeerMessageListener::Stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    // The byte makes the wake pipe readable, which ends the loop in Run. The descriptors are
    // closed after the join, because the thread still polls them until then.
    [[maybe_unused]] ssize_t n = write(wakeFds_[1], &byte, 1);
    thread_.join();
  }
  for (int& fd : wakeFds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (listenFd_ < 0) return;
  close(listenFd_);
  listenFd_ = -1;
  struct stat st {};
  // Another instance may have put its own socket at this path since; that one must stay.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == socketDevice_ && st.st_ino == socketInode_)
    unlink(path_.c_str());
}

void PeerMessageListener::Run() {
  std::vector<Client> clients;
  std::vector<pollfd> fds;
  Clock::time_point acceptPausedUntil{};
  for (;;) {
    Clock::time_point now = Clock::now();
    std::erase_if(clients, [now](const Client& c) {
      if (c.deadline > now) return false;
      close(c.fd);
      return true;
    });
    const bool room = clients.size() < limits_.maxClients;
    const bool accepting = room && now >= acceptPausedUntil;
    fds.clear();
    fds.push_back({wakeFds_[0], POLLIN, 0});
    // While the list is full or accepting is paused, the listening socket is left out; a waiting
    // connection would otherwise make poll return at once, again and again.
    if (accepting) fds.push_back({listenFd_, POLLIN, 0});
    // 2 when the listening socket is polled, otherwise 1; fds[i] belongs to clients[i -
    // firstClient].
    const size_t firstClient = fds.size();
    Clock::time_point wakeAt = Clock::time_point::max();
    for (const Client& c : clients) {
      fds.push_back({c.fd, POLLIN, 0});
      wakeAt = std::min(wakeAt, c.deadline);
    }
    // With a full list the pause does not matter: a client must finish or expire first.
    if (room && !accepting) wakeAt = std::min(wakeAt, acceptPausedUntil);
    // Without clients or a pause there is no deadline, and -1 waits until a descriptor is ready.
    const int timeout = wakeAt == Clock::time_point::max() ? -1 : MillisecondsUntil(wakeAt, now);
    if (poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno != EINTR) acceptPausedUntil = Clock::now() + limits_.acceptRetryDelay;
      continue;
    }
    if (fds[0].revents) break;
    // Clients first: accepting appends to the list the descriptors were taken from.
    std::vector<bool> done(clients.size(), false);
    for (size_t i = firstClient; i < fds.size(); ++i)
      if (fds[i].revents) done[i - firstClient] = ReadFrom(clients[i - firstClient]);
    size_t index = 0;
    // index steps along with the visited clients, so done must be in the same order as the list.
    std::erase_if(clients, [&done, &index](const Client& c) {
      if (!done[index++]) return false;
      close(c.fd);
      return true;
    });
    if (accepting && fds[1].revents) AcceptClients(clients, Clock::now(), &acceptPausedUntil);
  }
  for (const Client& c : clients) close(c.fd);
}

void PeerMessageListener::AcceptClients(std::vector<Client>& clients, Clock::time_point now,
                                        Clock::time_point* pausedUntil) {
  // Takes connections until the queue is empty or the list is full; the rest wait in the kernel's
  // queue.
  while (clients.size() < limits_.maxClients) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // These errors concern a signal or a single connection, so the next accept can be tried at
      // once.
      if (AcceptErrorIsTransient(errno)) continue;
      // No descriptor or memory left (EMFILE, ENFILE, ENOBUFS, ENOMEM): the connection
      // waits in the queue and accepting resumes a moment later.
      if (!acceptFailing_) TraceF("Peer messages: accept failed (%s), retrying\n", std::strerror(errno));
      acceptFailing_ = true;
      *pausedUntil = now + limits_.acceptRetryDelay;
      return;
    }
    acceptFailing_ = false;
    if (!PeerIsSameUser(fd)) {
      close(fd);
      continue;
    }
    clients.push_back(Client{fd, now + limits_.clientTimeout});
  }
}

bool PeerMessageListener::ReadFrom(Client& client) {
  const ssize_t n = recv(client.fd, client.bytes + client.have, kPeerMessageBytes - client.have, 0);
  // True ends the client. When there is merely no data yet, or a signal came, it stays for the
  // next poll.
  if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  if (n == 0) return true;  // ended before a whole message
  client.have += static_cast<size_t>(n);
  // A message may arrive in pieces: after 3 bytes the client stays, and the next recv asks for 1.
  if (client.have < kPeerMessageBytes) return false;
  const uint32_t message = LittleEndian(client.bytes);
  // Runs on the listener's thread, so a slow handler delays the other clients, and calling Stop
  // from it would make the thread join itself.
  if (message == WM_WINDISPLAY_ON || message == WM_WINDISPLAY_OFF) handler_(message);
  return true;
}

bool SendPeerMessage(uint32_t message, const std::string& path, int timeoutMs) {
  sockaddr_un address;
  if (!MakeAddress(path, &address)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The time-out bounds both the wait for room in the listener's queue and the send.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  // 1500 ms becomes 1 s and 500000 microseconds.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const unsigned char b[kPeerMessageBytes] = {static_cast<unsigned char>(message), static_cast<unsigned char>(message >> 8),
                                              static_cast<unsigned char>(message >> 16),
                                              static_cast<unsigned char>(message >> 24)};
  // MSG_NOSIGNAL turns a closed connection into an error instead of SIGPIPE. Success means the
  // kernel took all 4 bytes, not that the handler ran.
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  send(fd, b, sizeof b, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof b);
  close(fd);
  return ok;
}

}  // namespace castora
