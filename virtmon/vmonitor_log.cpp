/*
 * Formats messages, stamps them with local time and appends them to one shared file; a single
 * mutex guards the file pointer across opening, closing and writing, and messages written while no
 * file is open are dropped.
 */
#include "virtmon/vmonitor_log.h"

#include <cstdarg>

#include "virtmon/log_file_platform.h"

namespace castora::virtmon {

bool VmonitorLog::Open(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  // A second open keeps the file already held and reports success, even for another path.
  if (file_) return true;
  file_ = platform::OpenExclusive(path, kLogAppendLimit);
  return file_ != nullptr;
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
  // Longer text is cut to 1023 bytes plus the terminator.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  const platform::LocalTime now = platform::NowLocal();
  const std::string text = platform::ToFileText(message);
  std::lock_guard<std::mutex> guard(lock_);
  if (!file_) return;
  std::fprintf(file_, "[%02d-%02d %02d:%02d:%02d:%03d] %s\r\n", now.month, now.day, now.hour, now.minute,
               now.second, now.millisecond, text.c_str());
  std::fflush(file_);
}

std::string ExecutableFolder() { return platform::ExecutableFolder(); }

VmonitorLog& Log() {
  static VmonitorLog log;
  return log;
}

}  // namespace castora::virtmon
