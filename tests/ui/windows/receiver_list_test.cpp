// castora.exe's receiver list in Cast mode without the automatic connection, against the
// Linux receiver emulator's LAN responder: the receiver found by broadcast shows as a row
// of the list view; a right click opens the list's popup menu, whose "Search IP" opens the
// address dialog 142, submitted with Enter; a double click on the row connects and mirrors.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/win/debug_monitor.h"
#include "tests/ui/windows/castora_program.h"
#include "ui/core/control_ids.h"

// After the control numbers: its list notification macros share their names.
#include <commctrl.h>

namespace castora {
namespace {

constexpr DWORD kFoundWaitMs = 20000;
constexpr DWORD kWindowWaitMs = 10000;
constexpr DWORD kShareWaitMs = 30000;
constexpr DWORD kExitWaitMs = 30000;
constexpr DWORD kInputGapMs = 80;
constexpr int kSearchIpEdit = 1019;

void Mouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
  Sleep(kInputGapMs);
}

void Type(const std::wstring& keys) {
  for (wchar_t key : keys) {
    const WORD vk = key == L'\n' ? VK_RETURN : key == L'\x2193' ? VK_DOWN : static_cast<WORD>(VkKeyScanW(key) & 0xFF);
    INPUT inputs[2] = {};
    for (INPUT& in : inputs) {
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
    Sleep(kInputGapMs);
  }
}

template <class F>
bool Eventually(F done, DWORD timeoutMs) {
  for (DWORD waited = 0; waited <= timeoutMs; waited += 100) {
    if (done()) return true;
    Sleep(100);
  }
  return false;
}

HWND SearchDialog(DWORD processId) {
  return test::FindWindowOf(processId, [](HWND w) { return IsWindowVisible(w) && GetDlgItem(w, kSearchIpEdit); });
}

TEST(CastoraProgramReceiverList, RowMenuSearchDialogAndDoubleClick) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "0"},
                              {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "1"},
                              {"CfgTransmitAudio", "0"},
                              {"AutoCntRevMEnable", "0"}});
  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const DWORD id = castora.ProcessId();
  const HWND dialog = castora.WaitMainDialog(kFoundWaitMs);
  ASSERT_NE(dialog, nullptr);
  const HWND list = GetDlgItem(dialog, ctl::IDC_LIST);
  ASSERT_TRUE(Eventually([&] { return IsWindowVisible(list) && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; },
                         kFoundWaitMs))
      << "the receiver never showed in the list";

  // The first row, just below the column headers.
  RECT header{}, area{};
  GetWindowRect(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
  GetWindowRect(list, &area);
  const POINT row{area.left + 30, header.bottom + 6};
  SetForegroundWindow(dialog);
  SetCursorPos(row.x, row.y);
  Sleep(200);
  Mouse(MOUSEEVENTF_RIGHTDOWN);
  Mouse(MOUSEEVENTF_RIGHTUP);
  Sleep(500);
  Type(L"\x2193\x2193\n");  // the second item, "Search IP"
  HWND search = nullptr;
  ASSERT_TRUE(Eventually([&] { return (search = SearchDialog(id)) != nullptr; }, kWindowWaitMs))
      << "no search dialog from the list's popup menu";
  SetForegroundWindow(search);
  Sleep(300);
  const std::string receiver = test::TestAdapterAddress();
  Type(std::wstring(receiver.begin(), receiver.end()) + L"\n");
  ASSERT_TRUE(monitor.WaitFor(id, "Input Ip:" + receiver + "\n", kWindowWaitMs)) << "trace:\n" << monitor.From(id);
  EXPECT_TRUE(Eventually([&] { return !IsWindow(search); }, kWindowWaitMs)) << "the search dialog closes on Enter";
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1) << "the receiver answering again keeps one row";

  SetForegroundWindow(dialog);
  SetCursorPos(row.x, row.y);
  Sleep(200);
  for (int click = 0; click < 2; ++click) {
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
  }
  ASSERT_TRUE(monitor.WaitFor(id, "MDS_Initialize_Transmitting", kShareWaitMs))
      << "no mirroring after a double click on the row; trace:\n" << monitor.From(id);

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs));
  EXPECT_EQ(castora.ExitCode(), 0u);
}

}  // namespace
}  // namespace castora
