#pragma once
// For a child process of a test: a mount namespace of its own with an empty /tmp, so
// that the test can put in /tmp what another user could (a folder with a guessable
// name) without touching the machine's /tmp. Needs the right to make mount namespaces.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace castora::testing {

// Exit status of a child that could not set up what it needed: the test is skipped.
constexpr int kChildCannotPrepare = 77;
// A user id that is not the test's (nobody).
constexpr uid_t kOtherUser = 65534;

inline bool EnterPrivateTmp() {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
}

// "/tmp/castora-<uid>" made by another user before this user's program starts.
inline bool SquatPrivateRuntimeFolder() {
  const std::string folder = "/tmp/castora-" + std::to_string(getuid());
  return mkdir(folder.c_str(), 0700) == 0 && chown(folder.c_str(), kOtherUser, kOtherUser) == 0;
}

}  // namespace castora::testing
