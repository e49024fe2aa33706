#pragma once
// A child process of the test that waits until it is ended, with its identity as it tells
// it itself; and identities changed in one part, for owners that are not what they seem.
// Made before the test starts threads of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "audio/pulse/owner_identity.h"

namespace castora::test {

// A child process that waits until it is ended; its identity as it tells it itself.
class ChildProcess {
 public:
  ChildProcess() {
    int fromChild[2];
    if (pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const std::string identity = FormatProcessIdentity(ThisProcessIdentity());
      if (write(fromChild[1], identity.data(), identity.size()) < 0) _exit(1);
      close(fromChild[1]);
      for (;;) pause();
    }
    close(fromChild[1]);
    std::string text;
    char buffer[128];
    for (ssize_t n; (n = read(fromChild[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fromChild[0]);
    ParseProcessIdentity(text, &identity_);
  }
  ~ChildProcess() {
    End();
    Reap();
  }
  const ProcessIdentity& Identity() const { return identity_; }
  // Ends it; it stays a zombie until reaped.
  void End() {
    if (pid_ <= 0 || ended_) return;
    ended_ = true;
    kill(pid_, SIGKILL);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void Reap() {
    if (pid_ <= 0) return;
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  ProcessIdentity identity_;
};

inline ProcessIdentity Changed(ProcessIdentity identity, void (*change)(ProcessIdentity&)) {
  change(identity);
  return identity;
}

}  // namespace castora::test
