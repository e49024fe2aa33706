// The device-password input dialog of castora.exe against the Linux receiver emulator
// that requires a password (run_against_emulator.sh starts it with "pw42"): the program
// connects by itself in Cast mode, the receiver asks for a password, the dark dialog 143
// opens with the keyboard in its edit box; a password against the rule (a space) brings
// the rule box and keeps the dialog, the right one typed and submitted with Enter is
// accepted by the receiver, which then shares.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win/debug_monitor.h"
#include "tests/ui/windows/castora_program.h"

namespace castora {
namespace {

constexpr DWORD kConnectWaitMs = 40000;
constexpr DWORD kWindowWaitMs = 10000;
constexpr DWORD kShareWaitMs = 20000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kKeyGapMs = 60;
constexpr int kPasswordEdit = 1020;

void Type(const std::wstring& keys) {
  for (wchar_t key : keys) {
    INPUT inputs[2] = {};
    for (INPUT& in : inputs) {
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = static_cast<WORD>(key == L'\n' ? VK_RETURN : key == L'\b' ? VK_BACK : VkKeyScanW(key) & 0xFF);
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
    Sleep(kKeyGapMs);
  }
}

// The program's top-level dialog holding the device-password edit box.
HWND PasswordDialog(DWORD processId) {
  return test::FindWindowOf(processId, [](HWND w) { return IsWindowVisible(w) && GetDlgItem(w, kPasswordEdit); });
}

template <class F>
HWND WaitFor(F find, DWORD timeoutMs) {
  for (DWORD waited = 0; waited <= timeoutMs; waited += 100) {
    if (HWND w = find()) return w;
    Sleep(100);
  }
  return nullptr;
}

TEST(CastoraProgramInputDialogs, DevicePasswordDialogHandsTheTypedPasswordToTheReceiver) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  const std::string receiver = test::TestAdapterAddress();
  test::WriteAutoCastSettings(receiver);
  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const DWORD id = castora.ProcessId();
  const HWND dialog = WaitFor([&] { return PasswordDialog(id); }, kConnectWaitMs);
  ASSERT_NE(dialog, nullptr) << "no device-password dialog; trace:\n" << monitor.From(id);
  SetForegroundWindow(dialog);
  Sleep(300);

  Type(L"bad pw\n");
  const HWND ruleBox = WaitFor([&] { return castora.WaitWindow(test::kDialogClass, L"Failed", 0); }, kWindowWaitMs);
  ASSERT_NE(ruleBox, nullptr) << "no rule box for a password with a space";
  EXPECT_TRUE(IsWindow(dialog)) << "the dialog stays after a refused password";
  PostMessageW(ruleBox, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitFor([&] { return IsWindow(ruleBox) ? nullptr : dialog; }, kWindowWaitMs));

  // The box gave the keyboard back to the dialog: clear the line and type the right one.
  SetForegroundWindow(dialog);
  Sleep(300);
  Type(L"\b\b\b\b\b\b\b\bpw42\n");
  ASSERT_TRUE(WaitFor([&] { return IsWindow(dialog) ? nullptr : dialog; }, kWindowWaitMs))
      << "the dialog closes once its password is accepted";
  ASSERT_TRUE(monitor.WaitFor(id, "MDS_Initialize_Transmitting", kShareWaitMs))
      << "the receiver did not share after the password; trace:\n" << monitor.From(id);
  EXPECT_EQ(monitor.From(id).find("Password incorrect"), std::string::npos);

  const HWND mainDialog = castora.WaitMainDialog(0);
  ASSERT_NE(mainDialog, nullptr);
  PostMessageW(mainDialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs));
  EXPECT_EQ(castora.ExitCode(), 0u);
}

}  // namespace
}  // namespace castora
