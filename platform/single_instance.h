#pragma once
// Per-user single-instance guard: on Windows a named mutex, elsewhere an exclusive lock
// on a file named after the guard in the user's runtime folder (see UserRuntimeFolder).
// It ends with the process.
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
  // same user holds it, or when it cannot be taken at all (then Problem() says why).
  bool Acquire();
  // Why the last Acquire failed when no other process holds the guard (no safe runtime
  // folder, the lock file cannot be opened); empty otherwise.
  const std::string& Problem() const { return problem_; }
  // The lock file's path (empty without a safe runtime folder), or the mutex's name on Windows.
  const std::string& LockPath() const { return path_; }

 private:
  static constexpr intptr_t kNoHandle = -1;
  std::string path_;
  std::string problem_;
  intptr_t handle_ = kNoHandle;  // the lock file's descriptor or the mutex's handle
};

// POSIX only: the folder for the user's lock, socket and records. $XDG_RUNTIME_DIR when
// it is an absolute path to a folder of this user that group and others cannot write;
// else the private folder "/tmp/castora-<uid>", made with mode 0700 when missing and
// used only if it is a real folder (not a link) of this user with mode 0700. Empty when
// there is no safe folder; the reason is then traced.
std::string UserRuntimeFolder();

// The same choice with the reason of a refusal instead of a trace.
struct RuntimeFolderChoice {
  std::string path;     // empty when refused
  std::string refusal;  // why no folder is safe, for a message
};
RuntimeFolderChoice ChooseUserRuntimeFolder();
// The private folder "<base>/castora-<uid>", made and checked as above.
RuntimeFolderChoice PrivateRuntimeFolder(const std::string& base);

}  // namespace castora
