/*
 * Uses an flock on a per-user file to let one holder at a time have a given name. The constructor
 * picks the path, and Acquire takes the lock without waiting.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace castora {

SingleInstanceGuard::SingleInstanceGuard(std::string name) {
  RuntimeFolderChoice folder = ChooseUserRuntimeFolder();
  if (folder.path.empty()) {
    problem_ = "no safe folder for the lock: " + folder.refusal;
    return;
  }
  path_ = folder.path + "/" + name + "." + std::to_string(getuid()) + ".lock";
}

SingleInstanceGuard::~SingleInstanceGuard() {
  // Closing the descriptor releases the lock; the file itself stays.
  if (handle_ != kNoHandle) close(static_cast<int>(handle_));
}

bool SingleInstanceGuard::Acquire() {
  if (handle_ != kNoHandle) return true;
  if (path_.empty()) return false;  // problem_ says why
  problem_.clear();
  // O_CLOEXEC matters because a descriptor inherited by a started program would keep the lock
  // held.
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    problem_ = "cannot open the lock file " + path_ + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // When another holder has the lock, problem_ stays empty, which tells this case from a real
    // failure.
    if (errno != EWOULDBLOCK) problem_ = "cannot lock " + path_ + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

}  // namespace castora
