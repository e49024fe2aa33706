#pragma once
// The Windows program castora.exe as the tests drive it: its settings file written
// first, the program started as a process of its own, its windows found by their class
// and title, and its end waited for.
#include <windows.h>

#include <functional>
#include <map>
#include <string>

namespace castora::test {

constexpr const wchar_t* kMainDialogTitle = L"Castora";
constexpr const wchar_t* kDialogClass = L"#32770";
constexpr const wchar_t* kHiddenWindowClass = L"CastoraWndClass";

// The first top-level window of the process that matches (null when none does).
HWND FindWindowOf(DWORD processId, const std::function<bool(HWND)>& matches);

// Writes the settings file (section [Default]) with exactly these keys.
void WriteCastoraSettings(const std::map<std::string, std::string>& values);

// Cast mode without sound, connecting by itself to the receiver at this address and
// reverse mirroring by itself from reverseMirror (the same receiver when empty).
void WriteAutoCastSettings(const std::string& receiver, const std::string& reverseMirror = "");

// The address of the test network adapter that run-win-tests sets up (broadcasts sent
// there reach the namespace's own sockets), else loopback.
std::string TestAdapterAddress();

class CastoraProgram {
 public:
  CastoraProgram() = default;
  ~CastoraProgram();  // ends a program still running
  CastoraProgram(const CastoraProgram&) = delete;
  CastoraProgram& operator=(const CastoraProgram&) = delete;

  // Starts bin\castora.exe of the build tree (beside the tests folder).
  bool Start();
  DWORD ProcessId() const { return process_.dwProcessId; }
  HANDLE ProcessHandle() const { return process_.hProcess; }
  // Waits until the program's window of this class (and title, unless null) exists.
  HWND WaitWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) const;
  HWND WaitMainDialog(DWORD timeoutMs) const { return WaitWindow(kDialogClass, kMainDialogTitle, timeoutMs); }
  HWND WaitHiddenWindow(DWORD timeoutMs) const { return WaitWindow(kHiddenWindowClass, nullptr, timeoutMs); }
  // Waits for the process to end; false on time-out. The exit code is then ExitCode().
  bool WaitExit(DWORD timeoutMs);
  DWORD ExitCode() const { return exitCode_; }

 private:
  PROCESS_INFORMATION process_{};
  DWORD exitCode_ = STILL_ACTIVE;
};

// Path of bin\castora.exe beside this test program's folder.
std::wstring CastoraExecutablePath();

}  // namespace castora::test
