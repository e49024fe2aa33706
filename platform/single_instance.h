#pragma once
// Per-user single-instance guard (the role of a named mutex): an exclusive lock on a
// file named after the guard in the user's runtime folder. The lock ends with the process.
#include <string>

namespace castora {

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(std::string name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this process now holds the guard; false when another process of the
  // same user holds it (or the lock file cannot be opened).
  bool Acquire();
  const std::string& LockPath() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The runtime folder of the user: $XDG_RUNTIME_DIR, else /tmp.
std::string UserRuntimeFolder();

}  // namespace castora
