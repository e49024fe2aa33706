// Trace lines reach the system's debugger output (read here the way a debug monitor
// reads it: the DBWIN_BUFFER section and its two events) and standard error only when
// CASTORA_TRACE_TO_STDERR=1 is set. A child program writes the line, so that the
// environment switch is read afresh each time.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr DWORD kBufferBytes = 4096;  // the process id, then the text
constexpr DWORD kMonitorWaitMs = 100;
constexpr DWORD kChildWaitMs = 30000;

// A debug monitor: owns the section and events that OutputDebugString writes through.
class DebugMonitor {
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

std::wstring ChildPath() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"trace_child.exe";
}

struct ChildRun {
  DWORD processId = 0;
  DWORD exitCode = 1;
  std::string standardError;
};

// Runs the child with the line, the switch set or not, and its standard error on a pipe.
ChildRun RunChild(const std::string& line, bool toStandardError) {
  ChildRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  SetEnvironmentVariableW(L"CASTORA_TRACE_TO_STDERR", toStandardError ? L"1" : nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  std::wstring command = L"\"" + ChildPath() + L"\" " + std::wstring(line.begin(), line.end());
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process) != 0;
  SetEnvironmentVariableW(L"CASTORA_TRACE_TO_STDERR", nullptr);
  CloseHandle(writeEnd);
  if (started) {
    char chunk[256];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) run.standardError.append(chunk, got);
    WaitForSingleObject(process.hProcess, kChildWaitMs);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    run.processId = process.dwProcessId;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

TEST(TraceOutput, DebuggerOutputAlwaysStandardErrorWhenAsked) {
  DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready()) << "the debug monitor's section and events";
  struct Case {
    const char* line;
    bool toStandardError;
  } cases[] = {
      {"castora-trace-one", false},
      {"castora-trace-two", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ChildRun run = RunChild(c.line, c.toStandardError);
    ASSERT_EQ(run.exitCode, 0u);
    // The monitor hands the buffer back before the child's call returns, so the line
    // is there once the child has ended.
    EXPECT_EQ(monitor.From(run.processId), c.line);
    EXPECT_EQ(run.standardError, c.toStandardError ? std::string(c.line) : std::string());
  }
}

}  // namespace
