// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// castora.exe under Wine against the Linux receiver emulator (run_against_emulator.sh
// starts it with its LAN responder and reverse mirroring on request): in Cast mode
// with the automatic connection and reverse mirroring, the program connects, asks for
// the receiver's screen, shows it in the full-screen player window (Direct3D 9) while
// its main dialog hides, and a click into that window closes it, ends the session and
// brings the main dialog back.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/win/debug_monitor.h"
#include "tests/ui/windows/castora_program.h"
#include "win_player_support.h"

namespace castora {
namespace {

constexpr DWORD kConnectWaitMs = 40000;  // the search, then the idle check's 2 s ticks
constexpr DWORD kPictureWaitMs = 20000;
constexpr DWORD kEndWaitMs = 10000;
constexpr DWORD kExitWaitMs = 30000;
constexpr int kPatternTolerance = 40;  // the round trip through YUV 4:2:0 and H.264
constexpr RECT kDesktop{0, 0, 1280, 720};

// The program's visible dialog window without a caption: the full-screen player window.
HWND FullScreenPlayerWindow(DWORD processId, HWND mainDialog) {
  return test::FindWindowOf(processId, [mainDialog](HWND w) {
    wchar_t className[16] = {};
    GetClassNameW(w, className, 16);
    return w != mainDialog && IsWindowVisible(w) && std::wstring(className) == test::kDialogClass &&
           !(GetWindowLongW(w, GWL_STYLE) & WS_CAPTION);
  });
}

TEST(CastoraProgramReverseMirror, ShowsTheReceiverFullScreenAndAClickEndsIt) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  const std::string receiver = test::TestAdapterAddress();
  test::WriteAutoCastSettings(receiver);

  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const DWORD pid = castora.ProcessId();
  const HWND dialog = castora.WaitMainDialog(kConnectWaitMs);
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  ASSERT_TRUE(monitor.WaitFor(pid, "Start_ReverseMirror_Service", kConnectWaitMs))
      << "no automatic reverse mirroring; trace:\n" << monitor.From(pid);
  ASSERT_TRUE(monitor.WaitFor(pid, "decoder w=1280,h=720", kPictureWaitMs))
      << "no picture decoded; trace:\n" << monitor.From(pid);

  HWND player = nullptr;
  ASSERT_TRUE(testing::PumpUntil([&] { return (player = FullScreenPlayerWindow(pid, dialog)) != nullptr; },
                                 std::chrono::milliseconds(kPictureWaitMs)))
      << "no full-screen player window; trace:\n" << monitor.From(pid);
  EXPECT_TRUE(testing::SameRect(testing::WindowRect(player), kDesktop));
  testing::ExpectPatternShownIn(kDesktop, kPatternTolerance);
  EXPECT_TRUE(testing::PumpUntil([&] { return !IsWindowVisible(dialog); }, std::chrono::seconds(5)))
      << "the main dialog hides while the player shows";

  // A click into the player window: it closes, the connect button ends the session, the
  // player ends and the main dialog comes back.
  SetCursorPos(640, 300);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
  ASSERT_TRUE(monitor.WaitFor(pid, "D3DFullDlg WM_DESTROY", kEndWaitMs)) << monitor.From(pid);
  ASSERT_TRUE(monitor.WaitFor(pid, "Video player exit.", kEndWaitMs)) << monitor.From(pid);
  EXPECT_FALSE(IsWindow(player));
  EXPECT_TRUE(testing::PumpUntil([&] { return IsWindowVisible(dialog) != FALSE; }, std::chrono::seconds(5)))
      << "the main dialog shows again when the player ended";

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs)) << "the program did not end after its main dialog closed";
  EXPECT_EQ(castora.ExitCode(), 0u);
}

}  // namespace
}  // namespace castora
