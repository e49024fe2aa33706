// castora.exe's settings popup and Settings dialog, driven from another process as a
// user would: a click on the main dialog's menu button opens the popup at the pointer,
// "Settings" chosen with the keyboard opens the Settings dialog, and leaving it with its
// close box writes the settings file and rebuilds the main dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win/wide_text.h"
#include "shell/settings_store.h"
#include "tests/ui/windows/castora_program.h"
#include "ui/core/control_ids.h"

namespace castora {
namespace {

constexpr DWORD kWindowWaitMs = 30000;
constexpr DWORD kPollMs = 50;
constexpr DWORD kClickRetryMs = 3000;

void Key(WORD virtualKey) {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = virtualKey;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
  Sleep(100);
}

void ClickCentre(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT press[2] = {};
  press[0].type = press[1].type = INPUT_MOUSE;
  press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, press, sizeof(INPUT));
}

std::string SettingsKey(const char* key) {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"Default", win::Widen(key).c_str(), L"<missing>", value, 64,
                           win::Widen(SettingsFilePath()).c_str());
  return win::Narrow(value);
}

// Waits until the dialog stays where it is (a freshly shown dialog may still be placed).
void AwaitSettledPlace(HWND dialog) {
  RECT before{}, now{};
  GetWindowRect(dialog, &before);
  for (DWORD waited = 0; waited < kWindowWaitMs; waited += 4 * kPollMs) {
    Sleep(4 * kPollMs);
    GetWindowRect(dialog, &now);
    if (EqualRect(&before, &now)) return;
    before = now;
  }
}

// Opens the settings popup with a click on the menu button. A click that lands while the
// freshly shown dialog is not yet taking input is clicked again, as a user would.
HWND OpenPopup(const test::CastoraProgram& program, HWND dialog) {
  HWND popup = nullptr;
  for (DWORD waited = 0; waited < kWindowWaitMs && !popup; waited += kClickRetryMs) {
    AwaitSettledPlace(dialog);
    SetForegroundWindow(dialog);
    ClickCentre(GetDlgItem(dialog, ctl::IDC_BT_MENU));
    popup = program.WaitWindow(L"#32768", nullptr, kClickRetryMs);
  }
  return popup;
}

// Wine reports the given system version to the program while this lives (the test runs
// alone, so no other program of the suite sees it).
class ProgramRunsAs {
 public:
  explicit ProgramRunsAs(const wchar_t* version) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Version", REG_SZ, version,
                    static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
  }
  ~ProgramRunsAs() { RegDeleteKeyW(HKEY_CURRENT_USER, kKey); }

 private:
  static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\castora.exe";
};

// Windows 10 without the virtual-display driver (Wine has none): there is nothing to
// extend onto, so "Extended Screen" is not in the Options submenu, whose first item is
// then "Transmit Audio"; choosing it toggles the sound and the program goes on.
TEST(ProgramSettingsMenu, WithoutTheDisplayDriverOptionsStartWithTransmitAudio) {
  const ProgramRunsAs windows10(L"win10");
  test::WriteCastoraSettings({{"CfgTransmitAudio", "1"}, {"AutoCntRevMEnable", "0"}});
  test::CastoraProgram program;
  ASSERT_TRUE(program.Start());
  const HWND dialog = program.WaitMainDialog(kWindowWaitMs);
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(OpenPopup(program, dialog), nullptr) << "the settings popup did not open";
  Key(VK_DOWN);   // Options
  Key(VK_RIGHT);  // its submenu, first item
  Key(VK_RETURN);

  for (DWORD waited = 0; waited < kWindowWaitMs && SettingsKey("CfgTransmitAudio") != "0"; waited += kPollMs)
    Sleep(kPollMs);
  EXPECT_EQ(SettingsKey("CfgTransmitAudio"), "0");
  EXPECT_EQ(program.WaitWindow(L"#32770", L"MSG", 0), nullptr) << "a message box came instead";
  EXPECT_FALSE(program.WaitExit(0)) << "the program ended";
  const HWND current = program.WaitMainDialog(0);
  ASSERT_NE(current, nullptr);
  PostMessageW(current, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitExit(kWindowWaitMs));
}

TEST(ProgramSettingsMenu, SettingsFromThePopupWritesTheFileAndRebuildsTheMainDialog) {
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "1"}, {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "0"}, {"AutoCntRevMEnable", "0"}, {"PingTOut", "10"}});
  test::CastoraProgram program;
  ASSERT_TRUE(program.Start());
  const HWND dialog = program.WaitMainDialog(kWindowWaitMs);
  ASSERT_NE(dialog, nullptr);

  const HWND popup = OpenPopup(program, dialog);
  ASSERT_NE(popup, nullptr) << "the settings popup did not open";
  RECT popupRect{};
  GetWindowRect(popup, &popupRect);
  POINT pointer{};
  GetCursorPos(&pointer);
  EXPECT_NEAR(popupRect.bottom, pointer.y, 2);  // bottom edge at the pointer
  // Options, (the separator is skipped) About, Settings.
  for (int i = 0; i < 3; ++i) Key(VK_DOWN);
  Key(VK_RETURN);

  const HWND settings = program.WaitWindow(L"#32770", L"SETTINGS", kWindowWaitMs);
  ASSERT_NE(settings, nullptr) << "the Settings dialog did not open";
  SendMessageW(GetDlgItem(settings, 1033), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"42"));
  PostMessageW(settings, WM_CLOSE, 0, 0);  // the close box

  // The main dialog is rebuilt: the old one goes, a new one comes.
  HWND rebuilt = nullptr;
  for (DWORD waited = 0; waited < kWindowWaitMs && !rebuilt; waited += kPollMs) {
    Sleep(kPollMs);
    const HWND current = program.WaitWindow(test::kDialogClass, test::kMainDialogTitle, 0);
    if (current && current != dialog && !IsWindow(dialog)) rebuilt = current;
  }
  EXPECT_NE(rebuilt, nullptr) << "the main dialog was not rebuilt";
  EXPECT_EQ(SettingsKey("PingTOut"), "42");
  EXPECT_EQ(SettingsKey("QueryServerPort"), "10022");

  if (rebuilt) PostMessageW(rebuilt, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitExit(kWindowWaitMs));
}

}  // namespace
}  // namespace castora
