// Trace lines reach the system's debugger output (read here the way a debug monitor
// reads it: the DBWIN_BUFFER section and its two events) and standard error only when
// CASTORA_TRACE_TO_STDERR=1 is set. A child program writes the line, so that the
// environment switch is read afresh each time.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win/debug_monitor.h"

namespace {

constexpr DWORD kChildWaitMs = 30000;
using castora::test::DebugMonitor;

std::wstring ChildPath() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"trace_child.exe";
}

constexpr DWORD kPollMs = 20;
constexpr DWORD kLiveWaitMs = 10000;  // well inside the 30 s the child stays at most
constexpr const char* kReleaseEvent = "castora-trace-child-release";

struct ChildRun {
  DWORD processId = 0;
  DWORD exitCode = 1;
  std::string standardError;
  std::string standardErrorWhileRunning;  // what had arrived before the child was let go
};

// Reads what the pipe holds now, without waiting for more.
void ReadAvailable(HANDLE pipe, std::string& into) {
  DWORD waiting = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    char chunk[256];
    DWORD got = 0;
    if (!ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) || got == 0) return;
    into.append(chunk, got);
  }
}

// Runs the child with the line, the switch set or not, and its standard error on a pipe.
// With stay, the child waits after its trace until the line has arrived (or a time-out).
ChildRun RunChild(const std::string& line, bool toStandardError, bool stay = false) {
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
  HANDLE release = nullptr;
  if (stay) {
    release = CreateEventA(nullptr, TRUE, FALSE, kReleaseEvent);
    command += L" " + std::wstring(kReleaseEvent, kReleaseEvent + std::char_traits<char>::length(kReleaseEvent));
  }
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process) != 0;
  SetEnvironmentVariableW(L"CASTORA_TRACE_TO_STDERR", nullptr);
  CloseHandle(writeEnd);
  if (started && release) {
    for (DWORD waited = 0; waited < kLiveWaitMs && run.standardErrorWhileRunning.find(line) == std::string::npos;
         waited += kPollMs) {
      ReadAvailable(readEnd, run.standardErrorWhileRunning);
      Sleep(kPollMs);
    }
    run.standardError = run.standardErrorWhileRunning;
    SetEvent(release);
  }
  if (release) CloseHandle(release);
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

TEST(TraceOutput, StandardErrorCarriesTheLineWhileTheProgramRuns) {
  // Standard error is a pipe here, which the C runtime buffers: without a flush the line
  // would arrive only when the program ends.
  const ChildRun run = RunChild("castora-trace-live", true, /*stay=*/true);
  ASSERT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.standardErrorWhileRunning, "castora-trace-live");
}

}  // namespace
