#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace castora {

std::string UserRuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (dir && dir[0] == '/') return dir;
  return "/tmp";
}

SingleInstanceGuard::SingleInstanceGuard(std::string name)
    : path_(UserRuntimeFolder() + "/" + name + "." + std::to_string(getuid()) + ".lock") {}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (handle_ != kNoHandle) close(static_cast<int>(handle_));
}

bool SingleInstanceGuard::Acquire() {
  if (handle_ != kNoHandle) return true;
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

}  // namespace castora
