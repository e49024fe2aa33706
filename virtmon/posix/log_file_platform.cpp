#include "virtmon/log_file_platform.h"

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

long long FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

FILE* OpenExclusive(const std::string& path, bool startAfresh) {
  FILE* file = std::fopen(path.c_str(), startAfresh ? "wb" : "ab");
  if (!file) return nullptr;
  if (flock(fileno(file), LOCK_EX | LOCK_NB) != 0) {
    std::fclose(file);
    return nullptr;
  }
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
