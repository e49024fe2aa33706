#pragma once
// Per-user single-instance guard: on Windows a named mutex, elsewhere an exclusive lock
// on a file named after the guard in the user's runtime folder. It ends with the process.
#include <cstdint>
#include <string>

namespace castora {

// The name of the program's own guard (one program per user session).
constexpr const char* kProgramInstanceName = "com.nubex.screen_sender";

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(std::string name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // True when this process now holds the guard; false when another process of the
  // same user holds it (or the lock file cannot be opened).
  bool Acquire();
  // The lock file's path, or the mutex's name on Windows.
  const std::string& LockPath() const { return path_; }

 private:
  static constexpr intptr_t kNoHandle = -1;
  std::string path_;
  intptr_t handle_ = kNoHandle;  // the lock file's descriptor or the mutex's handle
};

// The runtime folder of the user: $XDG_RUNTIME_DIR, else /tmp (POSIX only).
std::string UserRuntimeFolder();

}  // namespace castora
