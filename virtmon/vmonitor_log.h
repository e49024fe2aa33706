#pragma once
// The library's log file, "vMonitorlog.log" beside the host program's executable: opened
// once when the library is loaded, started afresh when it has grown past 1,048,575
// bytes, one time-stamped line per message, flushed at once, writers serialised.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace castora::virtmon {

// Longest file that is appended to; one byte more and it is started afresh.
constexpr long kLogAppendLimit = 1048575;
// A message is formatted into this many bytes (at most one less are kept).
constexpr size_t kLogMessageBytes = 1024;

class VmonitorLog {
 public:
  VmonitorLog() = default;
  ~VmonitorLog() { Close(); }
  VmonitorLog(const VmonitorLog&) = delete;
  VmonitorLog& operator=(const VmonitorLog&) = delete;

  // Opens the file by the size rule; false (and nothing logged) when it cannot be opened
  // or another writer holds it.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::mutex lock_;
  FILE* file_ = nullptr;
};

// The folder of the running executable with its trailing slash ("" when unknown).
std::string ExecutableFolder();
// The library's one log, opened at load.
VmonitorLog& Log();

}  // namespace castora::virtmon

#define VMON_LOG(...) ::castora::virtmon::Log().Write(__VA_ARGS__)
