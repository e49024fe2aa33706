/*
 * Launches the real program as a child process and watches it from outside, for the Windows tests.
 * A test first writes the settings file, since the program is to find it at start, then calls
 * Start, polls for windows of that process id and finally waits for its exit. The process handles
 * stay with the object until its destructor, which also ends a program whose exit was never seen.
 */
#include "tests/ui/windows/castora_program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win/wide_text.h"
#include "shell/settings_store.h"

namespace castora::test {
namespace {

constexpr DWORD kPollMs = 100;

// A null title accepts any window of the class. Both texts are cut to 255 characters by the
// buffers.
bool HasClassAndTitle(HWND window, const wchar_t* className, const wchar_t* title) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (std::wstring(name) != className) return false;
  if (!title) return true;
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return std::wstring(text) == title;
}

}  // namespace

// The callback captures nothing, as EnumWindows takes a plain function pointer, so the search
// state travels through the LPARAM. It lives on this stack frame, which is enough because
// EnumWindows returns only after the last callback. The result is null when no top-level window
// matches.
HWND FindWindowOf(DWORD processId, const std::function<bool(HWND)>& matches) {
  struct Search {
    DWORD processId;
    const std::function<bool(HWND)>* matches;
    HWND found;
  } search{processId, &matches, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // The owner is compared first, so the predicate only ever sees windows of the wanted
        // process. TRUE goes on to the next window, FALSE ends the search at the first match.
        if (owner != s->processId || !(*s->matches)(window)) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void WriteCastoraSettings(const std::map<std::string, std::string>& values) {
  std::filesystem::create_directories(std::filesystem::u8path(ConfigFolderPath()));
  const std::wstring file = win::Widen(SettingsFilePath());
  // The profile calls below change single keys and keep the rest, so without this, keys from an
  // earlier test would remain.
  DeleteFileW(file.c_str());
  for (const auto& [key, value] : values)
    WritePrivateProfileStringW(L"Default", win::Widen(key).c_str(), win::Widen(value).c_str(), file.c_str());
}

// With reverseMirror empty, both address keys get the receiver, so the two targets are the same.
void WriteAutoCastSettings(const std::string& receiver, const std::string& reverseMirror) {
  WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "0"},
                        {"CfgMirrorMode_ViaPin8", "0"},
                        {"CfgMirrorMode_ViaCast", "1"},
                        {"CfgTransmitAudio", "0"},
                        {"AutoCntRevMEnable", "1"},
                        {"AutoRevMirrorIP", reverseMirror.empty() ? receiver : reverseMirror},
                        {"AutoCntingIP", receiver}});
}

std::string TestAdapterAddress() {
  const char* adapter = std::getenv("CASTORA_TEST_ADAPTER_IPV4");
  return adapter ? adapter : "127.0.0.1";
}

// Goes up from the test's own folder to its sibling: a test in C:\out\tests gives
// C:\out\bin\castora.exe.
std::wstring CastoraExecutablePath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path tests = std::filesystem::path(self).parent_path();
  return (tests.parent_path() / L"bin" / L"castora.exe").wstring();
}

CastoraProgram::~CastoraProgram() {
  if (!process_.hProcess) return;
  // Once WaitExit has stored the exit code there is nothing to kill. Otherwise the wait after
  // TerminateProcess makes sure the program is gone before the next test starts.
  if (exitCode_ == STILL_ACTIVE) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool CastoraProgram::Start() {
  // The program searches the LAN in Cast mode: only inside the loopback-only namespace.
  const char* inNamespace = std::getenv("CASTORA_IN_NETNS");
  if (!inNamespace || std::string(inNamespace) != "1") {
    std::fprintf(stderr, "castora.exe is started only through scripts/in-netns (the loopback-only namespace)\n");
    return false;
  }
  // The quotes keep a path with spaces in one piece, as no separate application name is passed.
  // CreateProcessW may write to the command line, hence the mutable string.
  std::wstring command = L"\"" + CastoraExecutablePath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_) != 0;
}

HWND CastoraProgram::WaitWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) const {
  // Looks before it checks the time, so a timeout of 0 still gives one look. With 250 it looks at
  // 0, 100, 200 and 300 ms, then gives up.
  for (DWORD waited = 0;; waited += kPollMs) {
    if (HWND found = FindWindowOf(process_.dwProcessId,
                                  [&](HWND w) { return HasClassAndTitle(w, className, title); }))
      return found;
    if (waited >= timeoutMs) return nullptr;
    Sleep(kPollMs);
  }
}

bool CastoraProgram::WaitExit(DWORD timeoutMs) {
  // On a time-out exitCode_ is left as it was, so the wait can be repeated.
  if (!process_.hProcess || WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_.hProcess, &exitCode_);
  return true;
}

}  // namespace castora::test
