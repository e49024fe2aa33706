// A six-digit PIN typed on the keyboard (synthetic key presses through SendInput, a
// wrong digit taken back with backspace) reaches the receiver: castora.exe in Pin6 mode
// asks the emulator's query server for the receiver of that PIN, connects with the PIN
// as the password the emulator requires, and mirrors once the receiver accepts it.
// run_against_emulator.sh starts the emulator with that PIN and password.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win/debug_monitor.h"
#include "tests/ui/windows/castora_program.h"

namespace castora {
namespace {

constexpr DWORD kDialogWaitMs = 30000;
constexpr DWORD kShareWaitMs = 30000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kKeyGapMs = 60;
constexpr int kQueryServerPort = 10022;  // the emulator's query server (its default port)

void PressKey(WORD key) {
  INPUT inputs[2] = {};
  for (INPUT& in : inputs) {
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = key;
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
  Sleep(kKeyGapMs);
}

// Clicks the dialog's background, so that its thread has the keyboard.
void ClickBackground(HWND dialog) {
  RECT r{};
  GetWindowRect(dialog, &r);
  SetCursorPos((r.left + r.right) / 2, r.bottom - 6);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
  Sleep(200);
}

TEST(CastoraProgramPinEntry, TypedSixDigitPinReachesTheReceiver) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "1"},
                              {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "0"},
                              {"CfgTransmitAudio", "0"},
                              {"AutoCntRevMEnable", "0"},
                              {"QueryServerIP", "127.0.0.1"},
                              {"QueryServerPort", std::to_string(kQueryServerPort)}});
  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const DWORD id = castora.ProcessId();
  const HWND dialog = castora.WaitMainDialog(kDialogWaitMs);
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  SetForegroundWindow(dialog);
  ClickBackground(dialog);

  // "1", "2", "9" (wrong), backspace, then "3" … "6": the PIN 123456.
  for (WORD key : {WORD{'1'}, WORD{'2'}, WORD{'9'}, WORD{VK_BACK}, WORD{'3'}, WORD{'4'}, WORD{'5'}, WORD{'6'}})
    PressKey(key);
  ASSERT_TRUE(monitor.WaitFor(id, "enter pin:", kShareWaitMs)) << "trace:\n" << monitor.From(id);
  ASSERT_TRUE(monitor.WaitFor(id, "MDS_Initialize_Transmitting", kShareWaitMs))
      << "no mirroring after the PIN; trace:\n" << monitor.From(id);
  EXPECT_EQ(monitor.From(id).find("Password incorrect"), std::string::npos);

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs));
  EXPECT_EQ(castora.ExitCode(), 0u);
}

}  // namespace
}  // namespace castora
