#pragma once
// A debug monitor: owns the section and events that OutputDebugString writes through
// (DBWIN_BUFFER, DBWIN_BUFFER_READY, DBWIN_DATA_READY) and keeps every line with the
// process that wrote it. One per machine (or Wine prefix) at a time.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace castora::test {

class DebugMonitor {
  static constexpr DWORD kBufferBytes = 4096;  // the process id, then the text
  static constexpr DWORD kMonitorWaitMs = 100;

 public:
  DebugMonitor() {
    mutex_ = CreateMutexW(nullptr, FALSE, L"DBWinMutex");
    bufferReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    section_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferBytes, L"DBWIN_BUFFER");
    if (section_) view_ = static_cast<const char*>(MapViewOfFile(section_, FILE_MAP_READ, 0, 0, kBufferBytes));
    if (!Ready()) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~DebugMonitor() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (view_) UnmapViewOfFile(view_);
    for (HANDLE h : {section_, dataReady_, bufferReady_, mutex_})
      if (h) CloseHandle(h);
  }
  // Waits until the process has written a line containing this text.
  bool WaitFor(DWORD processId, const std::string& text, DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kMonitorWaitMs) {
      if (From(processId).find(text) != std::string::npos) return true;
      if (waited >= timeoutMs) return false;
      Sleep(kMonitorWaitMs);
    }
  }
  bool Ready() const { return mutex_ && bufferReady_ && dataReady_ && view_; }
  // Everything the process has written so far.
  std::string From(DWORD processId) {
    std::lock_guard<std::mutex> lock(lock_);
    std::string all;
    for (const auto& [id, line] : byProcess_)
      if (id == processId) all += line;
    return all;
  }

 private:
  void Run() {
    SetEvent(bufferReady_);
    while (!stop_) {
      if (WaitForSingleObject(dataReady_, kMonitorWaitMs) != WAIT_OBJECT_0) continue;
      DWORD processId = 0;
      std::memcpy(&processId, view_, sizeof processId);
      const char* text = view_ + sizeof processId;
      const std::string line(text, strnlen(text, kBufferBytes - sizeof processId));
      {
        std::lock_guard<std::mutex> lock(lock_);
        byProcess_.emplace_back(processId, line);
      }
      SetEvent(bufferReady_);
    }
  }

  HANDLE mutex_ = nullptr;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  HANDLE section_ = nullptr;
  const char* view_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::pair<DWORD, std::string>> byProcess_;
};

}  // namespace castora::test
