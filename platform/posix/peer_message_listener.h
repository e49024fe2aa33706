#pragma once
// Messages from other processes of the same user (display on 3025, display off 3026)
// through a local socket in the user's runtime folder. Each connection carries one
// message: its number as 4 bytes, little-endian; the listener reads those 4 bytes and
// closes the connection, whatever else is sent. Peers of another user are refused and
// any other number is dropped.
//
// A few clients are served at a time, each for a few seconds at most; a failing accept
// (no descriptors left, no memory) pauses accepting briefly and never ends the
// listener. The socket file is made only where no file is, or over a socket of this
// user that nobody answers on (left by an ended instance), and removed at the end only
// while it is still the one this listener made.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace castora {

constexpr size_t kMaxPeerClients = 8;
constexpr std::chrono::milliseconds kPeerClientTimeout{3000};
constexpr std::chrono::milliseconds kPeerAcceptRetryDelay{100};
constexpr size_t kPeerMessageBytes = 4;

// "<runtime folder>/castora-<uid>.sock"; empty when the user has no safe runtime folder.
std::string PeerMessageSocketPath();

struct PeerListenerLimits {
  size_t maxClients = kMaxPeerClients;
  std::chrono::milliseconds clientTimeout = kPeerClientTimeout;
  std::chrono::milliseconds acceptRetryDelay = kPeerAcceptRetryDelay;
};

// Threads: Listen and Stop run on the owner's thread; the listener's own thread owns
// the listening socket's clients and calls the handler.
class PeerMessageListener {
 public:
  // Called on the listener's thread with 3025 or 3026.
  using Handler = std::function<void(uint32_t message)>;
  explicit PeerMessageListener(Handler handler, PeerListenerLimits limits = {});
  ~PeerMessageListener();
  PeerMessageListener(const PeerMessageListener&) = delete;
  PeerMessageListener& operator=(const PeerMessageListener&) = delete;

  // Makes the socket file at path and starts listening. False, with Failure() saying
  // why, when the path is empty or taken, or the socket cannot be made.
  bool Listen(const std::string& path);
  const std::string& Failure() const { return failure_; }
  // Stops listening, closes every client and removes the socket file if it is ours.
  void Stop();

 private:
  struct Client;
  bool ClaimPath(const std::string& path);
  void Run();
  void AcceptClients(std::vector<Client>& clients, std::chrono::steady_clock::time_point now,
                     std::chrono::steady_clock::time_point* pausedUntil);
  bool ReadFrom(Client& client);  // true when the client is done

  Handler handler_;
  PeerListenerLimits limits_;
  std::string path_;
  std::string failure_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};  // Stop writes to [1]; the thread polls [0]
  dev_t socketDevice_ = 0;     // the socket file this listener made
  ino_t socketInode_ = 0;
  bool acceptFailing_ = false;  // listener thread: a failure was traced, no accept since
  std::thread thread_;
};

// Sends one message number to a running program (blocking, bounded). False on failure.
bool SendPeerMessage(uint32_t message, const std::string& path = PeerMessageSocketPath(), int timeoutMs = 1000);

}  // namespace castora
