// The Windows forms of the platform services, on the system's own API (under Wine in CI).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "platform/app_data.h"
#include "platform/program_version.h"
#include "platform/single_instance.h"
#include "platform/socket.h"
#include "platform/win/wide_text.h"
#include "platform/win/window_event_poster.h"
#include "platform/window_messages.h"

using namespace castora;

namespace {
// The test runner gives this process a network adapter (a veth pair inside its own
// network namespace) and names its address here; Windows lists no loopback adapter.
constexpr const char* kAdapterAddressVariable = "CASTORA_TEST_ADAPTER_IPV4";
// Set in the child process of the single-instance test: the guard name to try.
constexpr const char* kGuardProbeVariable = "CASTORA_TEST_GUARD_PROBE";

// Runs this test program again with one test selected and the environment given;
// returns its exit code.
DWORD RunSelf(const std::string& filter) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + win::Widen(filter);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return static_cast<DWORD>(-1);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}
}  // namespace

TEST(WindowsSingleInstance, TheNamedMutexRefusesAnotherProcessUntilTheFirstEnds) {
  {
    SingleInstanceGuard first(kProgramInstanceName);
    ASSERT_TRUE(first.Acquire());
    EXPECT_EQ(first.LockPath(), "com.nubex.screen_sender");
    SetEnvironmentVariableW(win::Widen(kGuardProbeVariable).c_str(), L"refused");
    EXPECT_EQ(RunSelf("WindowsSingleInstanceProbe.*"), 0u);  // the child was refused
    SingleInstanceGuard sameProcess(kProgramInstanceName);
    EXPECT_FALSE(sameProcess.Acquire());
  }
  SetEnvironmentVariableW(win::Widen(kGuardProbeVariable).c_str(), L"acquired");
  EXPECT_EQ(RunSelf("WindowsSingleInstanceProbe.*"), 0u);  // the first ended: the child gets it
  SetEnvironmentVariableW(win::Widen(kGuardProbeVariable).c_str(), nullptr);
}

// The child side of the test above; does nothing when run on its own.
TEST(WindowsSingleInstanceProbe, TriesTheGuard) {
  const char* expected = std::getenv(kGuardProbeVariable);
  if (!expected) GTEST_SKIP() << "run by the single-instance test";
  SingleInstanceGuard guard(kProgramInstanceName);
  EXPECT_EQ(guard.Acquire(), std::string(expected) == "acquired");
}

TEST(WindowsAdapters, GetAdaptersInfoListsTheTestAdapterAndNoLoopback) {
  const char* address = std::getenv(kAdapterAddressVariable);
  if (!address) GTEST_SKIP() << kAdapterAddressVariable << " not set: no test adapter in this namespace";
  uint32_t expected = 0;
  ASSERT_TRUE(net::ParseIPv4(address, &expected));
  std::vector<AdapterInfo> adapters = ListAdapters();
  bool found = false;
  for (const AdapterInfo& a : adapters) {
    EXPECT_FALSE(a.loopback) << a.name;
    if (a.ipv4 != expected) continue;
    found = true;
    EXPECT_EQ(a.netmask, 0xFFFFFF00u);
    EXPECT_NE(a.mac, (std::array<uint8_t, 6>{}));
  }
  EXPECT_TRUE(found) << address;
  EXPECT_EQ(ThisPcIPv4(), address);
}

TEST(WindowsAppData, LocalAppDataFolderAndNestedFolders) {
  const std::string base = LocalAppDataFolder();
  ASSERT_GE(base.size(), 3u);
  EXPECT_EQ(base.substr(1, 2), ":\\");
  const std::string nested = JoinPath(JoinPath(JoinPath(base, "castora-test"), "one"), "two");
  EXPECT_EQ(nested, base + "\\castora-test\\one\\two");
  EXPECT_TRUE(EnsureDirectoryPath(nested));
  EXPECT_TRUE(EnsureDirectoryPath(nested));  // an existing folder is no error
  DWORD attributes = GetFileAttributesW(win::Widen(nested).c_str());
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
  RemoveDirectoryW(win::Widen(nested).c_str());
  RemoveDirectoryW(win::Widen(JoinPath(JoinPath(base, "castora-test"), "one")).c_str());
  RemoveDirectoryW(win::Widen(JoinPath(base, "castora-test")).c_str());
}

TEST(WindowsVersion, OwnFileVersionComesFromTheVersionResource) {
  std::optional<ProgramFileVersion> version = OwnFileVersion();
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(*version, (ProgramFileVersion{CASTORA_TEST_VERSION_MAJOR, CASTORA_TEST_VERSION_MINOR,
                                          CASTORA_TEST_VERSION_PATCH, 0}));
}

TEST(WindowsUser, DisplayNameComesFromTheAccount) {
  wchar_t logon[257] = {};
  DWORD length = 256;
  ASSERT_TRUE(GetUserNameW(logon, &length));
  const std::string name = UserDisplayName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, "user");
}

TEST(WindowsEventPoster, PostsTheMessageToTheWindow) {
  HWND window = CreateWindowExW(0, L"STATIC", L"poster test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) GTEST_SKIP() << "no window station here (error " << GetLastError() << ")";
  win::WindowEventPoster poster(window);
  poster.Post(WM_EVENT_AVDATASENDER, WM_EV_AVS_SHAR, 77);
  MSG message{};
  ASSERT_TRUE(PeekMessageW(&message, window, WM_EVENT_AVDATASENDER, WM_EVENT_AVDATASENDER, PM_REMOVE));
  EXPECT_EQ(message.wParam, WM_EV_AVS_SHAR);
  EXPECT_EQ(message.lParam, 77);
  DestroyWindow(window);
}
