#include "virtmon/log_file_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <ctime>

namespace castora::virtmon::platform {

LocalTime NowLocal() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,     local.tm_sec,  static_cast<int>(now.tv_usec / 1000)};
}

namespace {
// Whoever may read the file today (fopen's mode, less the umask).
constexpr mode_t kLogFileMode = 0666;
}  // namespace

// O_NOFOLLOW refuses a symbolic link at path; the link count, a hard link; O_NONBLOCK
// keeps a FIFO at path from holding the open. The size is read only once the lock is
// held, so a file that another writer holds is never cut.
FILE* OpenExclusive(const std::string& path, long long appendLimit) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLogFileMode);
  if (fd < 0) return nullptr;
  struct stat st {};
  const bool plainFile = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  if (!plainFile || flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &st) != 0 ||
      (st.st_size > appendLimit && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "ab");
  if (!file) close(fd);
  return file;
}

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

// The file is UTF-8 here.
std::string ToFileText(const std::string& message) { return message; }

}  // namespace castora::virtmon::platform
