#include "virtmon/vmonitor_log.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>

namespace castora::virtmon {

bool VmonitorLog::Open(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_) return true;
  struct stat st {};
  const bool tooLarge = stat(path.c_str(), &st) == 0 && st.st_size > kLogAppendLimit;
  FILE* file = std::fopen(path.c_str(), tooLarge ? "wb" : "ab");
  if (!file) return false;
  // Other writers are kept out while the library holds the file.
  if (flock(fileno(file), LOCK_EX | LOCK_NB) != 0) {
    std::fclose(file);
    return false;
  }
  file_ = file;
  return true;
}

void VmonitorLog::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
}

void VmonitorLog::Write(const char* format, ...) {
  char message[kLogMessageBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  std::lock_guard<std::mutex> guard(lock_);
  if (!file_) return;
  std::fprintf(file_, "[%02d-%02d %02d:%02d:%02d:%03d] %s\r\n", local.tm_mon + 1, local.tm_mday, local.tm_hour,
               local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000), message);
  std::fflush(file_);
}

std::string ExecutableFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

VmonitorLog& Log() {
  static VmonitorLog log;
  return log;
}

}  // namespace castora::virtmon
