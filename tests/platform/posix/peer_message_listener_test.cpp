// The display on/off socket: one message per connection, a few clients at a time for a
// short while each, and a listener that outlives accept failures and leaves other
// files alone.
#include "platform/posix/peer_message_listener.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "tests/support/eventually.h"
#include "tests/support/posix/private_tmp.h"

using namespace castora;
using namespace std::chrono_literals;

namespace {

// The tests run a real listener on a Unix socket in a fresh temporary folder and judge it from
// outside: by the messages its handler receives, its trace text, the closing of a connection and
// this process's own descriptor table. Raw clients send chosen bytes and then wait for the
// listener to hang up. A message is handled before its connection is closed, so after that hang-up
// the collected messages can be checked without a further wait. Where SendPeerMessage is the
// client, no hang-up is seen, and the test waits for the message count instead.
constexpr auto kWait = 5000ms;  // the bound of every wait for the listener

// Collects what the handler is given, under a mutex because the listener works while the test
// reads. The handler captures this object, so it must outlive the listener: the fixture holds it
// as a member, while the listeners given this handler are locals of the test bodies and end first.
class Messages {
 public:
  PeerMessageListener::Handler Handler() {
    return [this](uint32_t m) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(m);
      changed_.notify_all();
    };
  }
  // Empties the list as it returns it, so the next check sees only later messages.
  std::vector<uint32_t> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(messages_, {});
  }
  // Counts messages not yet taken, including those that came before the call. After a Take,
  // WaitFor(1) needs a new message; with no Take between, a second message needs WaitFor(2). False
  // means the time ran out.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWait, [&] { return messages_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> messages_;
};

// Gathers trace text while it lives. The sink captures this object, so the destructor installs an
// empty sink before the members go. Declare it before the listener, which is then destroyed first.
class Traces {
 public:
  Traces() {
    SetTraceSink([this](std::string_view l) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += std::string(l);
    });
  }
  ~Traces() { SetTraceSink({}); }
  bool Has(const std::string& part) {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.find(part) != std::string::npos;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// Returns a connected descriptor that the caller closes, or -1. A non-blocking connect fails at
// once when the listener's queue is full, where a blocking one would wait for room.
int Connect(const std::string& path, bool nonBlocking = false) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and the last byte is never written, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Waits until the listener has closed its end of the connection.
bool ClosedByListener(int fd) {
  pollfd p{fd, POLLIN, 0};
  char byte;
  for (;;) {
    // The bound applies to each poll, not to the whole loop; bytes received meanwhile are dropped
    // and the wait starts again.
    if (poll(&p, 1, static_cast<int>(kWait.count())) <= 0) return false;
    const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
    // Zero is an ordinary close. A reset also counts, because closing a Unix socket with unread
    // bytes in it reports ECONNRESET to the peer, as when more than one message was sent.
    if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
    if (n < 0 && errno != EAGAIN) return false;
  }
}

// Least significant byte first: 0x0401 becomes 01 04 00 00.
std::string Bytes(uint32_t m) {
  return {static_cast<char>(m), static_cast<char>(m >> 8), static_cast<char>(m >> 16), static_cast<char>(m >> 24)};
}

// The socket descriptors of this process now.
std::set<int> OpenSockets() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    char target[64] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // A socket's link reads like "socket:[12345]". readlink adds no terminator, so the zeroed
    // buffer keeps one byte spare. The descriptor of the folder being listed is left out, since it
    // exists only during this call.
    if (fd != own && readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "socket:", 7) == 0)
      fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

// The highest descriptor number in use.
int HighestDescriptor() {
  int highest = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 1024;
  while (dirent* e = readdir(dir)) highest = std::max(highest, std::atoi(e->d_name));
  closedir(dir);
  return highest;
}

class PeerListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("CASTORA_TEST_TMP");
    UseFolderIn(base ? base : "/tmp");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void UseFolderIn(const std::string& base) {
    // Removes the folder of an earlier call, so a test can move to another base without leaving
    // the first behind. On the first call folder_ is empty and nothing is removed.
    TearDown();
    std::string pattern = base + "/peer-XXXXXX";
    // mkdtemp writes the chosen name into pattern, which is why folder_ is set only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/castora-test.sock";
  }
  std::string folder_, path_;
  Messages messages_;
};

}  // namespace

TEST_F(PeerListenerTest, EachConnectionCarriesOneMessage) {
  PeerMessageListener listener(messages_.Handler());
  ASSERT_TRUE(listener.Listen(path_)) << listener.Failure();
  struct Case { const char* name; std::string bytes; bool halfClose; std::vector<uint32_t> expected; };
  std::string stream;
  while (stream.size() < 4 * 1024 * 1024) stream += Bytes(WM_WINDISPLAY_OFF);
  // Only the first four bytes of a connection count, and only the two display messages reach the
  // handler. The half message needs its sending side shut down, so that the listener sees the end
  // of input after 2 of 4 bytes instead of waiting for the rest.
  const Case cases[] = {
      {"display on", Bytes(WM_WINDISPLAY_ON), false, {WM_WINDISPLAY_ON}},
      {"display off", Bytes(WM_WINDISPLAY_OFF), false, {WM_WINDISPLAY_OFF}},
      {"another number", Bytes(WM_REBUILD_MAINDLG), false, {}},
      {"half a message", Bytes(WM_WINDISPLAY_ON).substr(0, 2), true, {}},
      {"two messages", Bytes(WM_WINDISPLAY_ON) + Bytes(WM_WINDISPLAY_OFF), false, {WM_WINDISPLAY_ON}},
      {"a 4 MiB stream", stream, false, {WM_WINDISPLAY_OFF}},
  };
  for (const Case& c : cases) {
    const int fd = Connect(path_);
    ASSERT_GE(fd, 0) << c.name;
    // The listener may close while a long stream is still being sent.
    for (size_t sent = 0; sent < c.bytes.size();) {
      // Once the listener has closed, send fails and ends the loop; MSG_NOSIGNAL keeps that from
      // killing the process with SIGPIPE.
      const ssize_t n = send(fd, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    if (c.halfClose) shutdown(fd, SHUT_WR);
    EXPECT_TRUE(ClosedByListener(fd)) << c.name;  // the message, if any, was handled before
    close(fd);
    EXPECT_EQ(messages_.Take(), c.expected) << c.name;
  }
  EXPECT_TRUE(SendPeerMessage(WM_WINDISPLAY_ON, path_));
  ASSERT_TRUE(messages_.WaitFor(1));
  EXPECT_EQ(messages_.Take(), std::vector<uint32_t>{WM_WINDISPLAY_ON});
}

TEST_F(PeerListenerTest, IdleClientsAreCappedAndTimedOut) {
  // A thousand connections that never send: the listener holds a few at a time and
  // closes each after the time-out; the others wait in (or are refused by) the queue.
  PeerListenerLimits limits;
  // Short enough for idle clients to be dropped and replaced well within kWait.
  limits.clientTimeout = 200ms;
  PeerMessageListener listener(messages_.Handler(), limits);
  ASSERT_TRUE(listener.Listen(path_)) << listener.Failure();
  rlimit nofile{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &nofile), 0);
  // A thousand clients and the listener's own ends share this process's descriptor table. The soft
  // limit can rise only to the hard one; if that is lower, some connects fail and the loop below
  // goes on without them.
  if (nofile.rlim_cur < 1200) {
    nofile.rlim_cur = std::min<rlim_t>(nofile.rlim_max, 1200);
    setrlimit(RLIMIT_NOFILE, &nofile);
  }
  // Taken after Listen and before the first client, so the listening socket counts as already
  // there.
  const std::set<int> before = OpenSockets();
  std::vector<int> idle;
  for (int i = 0; i < 1000; ++i) {
    const int fd = Connect(path_, true);
    if (fd >= 0) idle.push_back(fd);
  }
  ASSERT_GE(idle.size(), kMaxPeerClients);
  const std::set<int> clients(idle.begin(), idle.end());
  size_t mostHeld = 0;
  auto listenerHeld = [&] {
    size_t held = 0;
    // A socket that is neither older than the clients nor one of them is the listener's end of an
    // accepted connection. Each sample also updates the peak, which is checked against the cap
    // after the first clients have been replaced.
    for (int fd : OpenSockets()) held += (before.count(fd) || clients.count(fd)) ? 0 : 1;
    mostHeld = std::max(mostHeld, held);
    return held;
  };
  EXPECT_TRUE(test::EventuallyWithin(kWait, [&] { return listenerHeld() == kMaxPeerClients; }));
  // The first clients are closed for idling; later ones take their places.
  EXPECT_TRUE(ClosedByListener(idle.front()));
  EXPECT_TRUE(test::EventuallyWithin(kWait, [&] { return listenerHeld() == kMaxPeerClients; }));
  EXPECT_EQ(mostHeld, kMaxPeerClients);
  for (int fd : idle) close(fd);
  EXPECT_TRUE(SendPeerMessage(WM_WINDISPLAY_OFF, path_));
  ASSERT_TRUE(messages_.WaitFor(1));
  EXPECT_TRUE(test::EventuallyWithin(kWait, [&] { return listenerHeld() == 0; }));
}

TEST_F(PeerListenerTest, ListeningGoesOnAfterTheDescriptorsRanOut) {
  Traces traces;
  PeerListenerLimits limits;
  limits.acceptRetryDelay = 20ms;
  PeerMessageListener listener(messages_.Handler(), limits);
  ASSERT_TRUE(listener.Listen(path_)) << listener.Failure();
  // Made before the descriptors run out, because no socket could be created afterwards.
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  // Every descriptor number is taken (the limit lowered to keep it short).
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  // Descriptor numbers must stay below the limit. With 9 as the highest, the limit is 25, and a
  // few dup calls fill what is free up to 24.
  lowered.rlim_cur = static_cast<rlim_t>(HighestDescriptor() + 16);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = dup(client)) >= 0;) fillers.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  // Needs no new descriptor: the connection completes in the listener's queue, and it is the
  // accept that fails.
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(send(client, Bytes(WM_WINDISPLAY_OFF).data(), 4, MSG_NOSIGNAL), 4);
  // The result is kept and checked only after the fillers are closed and the limit is restored, so
  // a failure here does not leave the process short of descriptors.
  const bool failureSeen = test::EventuallyWithin(kWait, [&] { return traces.Has("accept failed"); });
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(failureSeen);

  // The waiting connection is taken once descriptors are free again, and new ones too.
  ASSERT_TRUE(messages_.WaitFor(1));
  EXPECT_TRUE(ClosedByListener(client));
  close(client);
  struct stat st {};
  EXPECT_EQ(lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_TRUE(SendPeerMessage(WM_WINDISPLAY_ON, path_));
  ASSERT_TRUE(messages_.WaitFor(2));
  EXPECT_EQ(messages_.Take(), (std::vector<uint32_t>{WM_WINDISPLAY_OFF, WM_WINDISPLAY_ON}));
}

TEST_F(PeerListenerTest, OnlyAFreePathOrAStaleSocketOfTheUserIsTaken) {
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: cannot be made here (skipped)
    bool taken;
  };
  // Holds the path in one case only; Stop at the end of each round frees it for the next.
  PeerMessageListener live([](uint32_t) {});
  // Bound, never listened on, closed: what an ended instance leaves.
  const auto leaveStaleSocket = [&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Closing a bound Unix socket leaves its file in place.
    close(fd);
    return bound;
  };
  const Case cases[] = {
      {"a free path", [] { return true; }, true},
      {"a stale socket", leaveStaleSocket, true},
      {"a regular file", [&] { return static_cast<bool>(std::ofstream(path_) << "keep"); }, false},
      {"a link", [&] { return symlink("/dev/null", path_.c_str()) == 0; }, false},
      {"another listener's socket", [&] { return live.Listen(path_); }, false},
      {"another user's stale socket",
       [&] {
         return leaveStaleSocket() &&
                chown(path_.c_str(), castora::testing::kOtherUser, castora::testing::kOtherUser) == 0;
       },
       false},
  };
  for (const Case& c : cases) {
    // A case may fail halfway, for instance a chown without the privilege for it, so whatever was
    // made is removed before the next case.
    if (!c.make()) {
      unlink(path_.c_str());
      continue;
    }
    struct stat before {};
    // lstat looks at a link itself, not its target. The inode number is compared later to show
    // that the same file is still there.
    const bool existed = lstat(path_.c_str(), &before) == 0;
    {
      // The inner scope ends the listener before the path is looked at again.
      PeerMessageListener listener(messages_.Handler());
      EXPECT_EQ(listener.Listen(path_), c.taken) << c.name << ": " << listener.Failure();
      if (c.taken) {
        EXPECT_TRUE(SendPeerMessage(WM_WINDISPLAY_ON, path_)) << c.name;
        EXPECT_TRUE(messages_.WaitFor(1)) << c.name;
        messages_.Take();
      } else {
        EXPECT_NE(listener.Failure().find(path_), std::string::npos) << c.name << ": " << listener.Failure();
      }
    }
    struct stat after {};
    const bool exists = lstat(path_.c_str(), &after) == 0;
    if (c.taken) {
      EXPECT_FALSE(exists) << c.name << ": the listener removes its own socket at the end";
    } else {
      ASSERT_TRUE(existed && exists) << c.name;
      EXPECT_EQ(after.st_ino, before.st_ino) << c.name << ": left alone";
    }
    live.Stop();
    unlink(path_.c_str());
  }
}

TEST_F(PeerListenerTest, ASocketFileReplacedByAnotherIsNotRemovedAtTheEnd) {
  {
    PeerMessageListener listener(messages_.Handler());
    ASSERT_TRUE(listener.Listen(path_)) << listener.Failure();
    // The listener still holds its socket, but the name now belongs to a regular file. A clean-up
    // that went by the path alone would delete that file.
    ASSERT_EQ(unlink(path_.c_str()), 0);
    std::ofstream(path_) << "someone else's";
  }
  std::ifstream in(path_);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "someone else's");
}

TEST_F(PeerListenerTest, APeerOfAnotherUserIsNotHeard) {
  UseFolderIn("/tmp");  // a folder the other user can reach (the test run's own is private)
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  PeerMessageListener listener(messages_.Handler());
  ASSERT_TRUE(listener.Listen(path_)) << listener.Failure();
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);  // reachable; the credentials still decide
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. The child
    // leaves by _exit, so the fixture's clean-up does not run in it and remove the parent's
    // folder.
    if (setgid(castora::testing::kOtherUser) != 0 || setuid(castora::testing::kOtherUser) != 0)
      _exit(castora::testing::kChildCannotPrepare);
    const int fd = Connect(path_);
    if (fd < 0) _exit(2);
    send(fd, Bytes(WM_WINDISPLAY_OFF).data(), 4, MSG_NOSIGNAL);
    _exit(ClosedByListener(fd) ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == castora::testing::kChildCannotPrepare) GTEST_SKIP() << "cannot switch users here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The user's own message afterwards is the only one heard.
  EXPECT_TRUE(SendPeerMessage(WM_WINDISPLAY_ON, path_));
  ASSERT_TRUE(messages_.WaitFor(1));
  // Had the child's message been heard, it would stand first in this list, as it was sent and its
  // connection closed before this one.
  EXPECT_EQ(messages_.Take(), std::vector<uint32_t>{WM_WINDISPLAY_ON});
}

TEST(PeerMessageSocket, LivesInTheUsersRuntimeFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = UserRuntimeFolder();
  ASSERT_FALSE(folder.empty());
  if (runtime) {
    EXPECT_EQ(folder, runtime);
  }
  // For uid 1000 the name ends in castora-1000.sock.
  EXPECT_EQ(PeerMessageSocketPath(), folder + "/castora-" + std::to_string(getuid()) + ".sock");
}
