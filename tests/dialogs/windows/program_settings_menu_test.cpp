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

TEST(ProgramSettingsMenu, SettingsFromThePopupWritesTheFileAndRebuildsTheMainDialog) {
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "1"}, {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "0"}, {"AutoCntRevMEnable", "0"}, {"PingTOut", "10"}});
  test::CastoraProgram program;
  ASSERT_TRUE(program.Start());
  const HWND dialog = program.WaitMainDialog(kWindowWaitMs);
  ASSERT_NE(dialog, nullptr);

  // A click that lands while the freshly shown dialog is not yet taking input is clicked
  // again, as a user would.
  HWND popup = nullptr;
  for (DWORD waited = 0; waited < kWindowWaitMs && !popup; waited += kClickRetryMs) {
    SetForegroundWindow(dialog);
    ClickCentre(GetDlgItem(dialog, ctl::IDC_BT_MENU));
    popup = program.WaitWindow(L"#32768", nullptr, kClickRetryMs);
  }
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
