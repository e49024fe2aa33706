// The Windows program in Cast mode with the automatic connection, against the Linux
// receiver emulator (run_against_emulator.sh starts it with its LAN responder and its
// share button pressed): castora.exe finds the receiver by broadcast, connects to it by
// itself, mirrors the desktop when the receiver shares, and ends with exit code 0 when
// its main dialog is closed. The script then checks the pictures the emulator decoded,
// down to the colour of this program's window.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/win/debug_monitor.h"
#include "tests/support/win/window_thread.h"
#include "tests/ui/windows/castora_program.h"

namespace castora {
namespace {

constexpr DWORD kConnectWaitMs = 40000;  // the search, then the idle check's 2 s ticks
constexpr DWORD kShareWaitMs = 20000;
constexpr DWORD kMirrorMs = 5000;
constexpr DWORD kExitWaitMs = 30000;
// A window the receiver must show (the script checks the picture at its centre for
// this colour).
constexpr COLORREF kWindowColour = RGB(0x30, 0xA0, 0xE0);
constexpr RECT kWindow{40, 60, 240, 210};

TEST(CastoraProgramCastMode, ConnectsAutomaticallyAndMirrorsTheDesktop) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  test::WindowThread window([] {
    return test::CreateSolidWindow(kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                                   kWindow.bottom - kWindow.top, kWindowColour);
  });
  const std::string receiver = test::TestAdapterAddress();
  test::WriteCastoraSettings({{"CfgMirrorMode_ViaPin", "0"},
                              {"CfgMirrorMode_ViaPin8", "0"},
                              {"CfgMirrorMode_ViaCast", "1"},
                              {"CfgTransmitAudio", "0"},
                              {"AutoCntRevMEnable", "1"},
                              {"AutoRevMirrorIP", receiver},
                              {"AutoCntingIP", receiver}});

  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const HWND dialog = castora.WaitMainDialog(kConnectWaitMs);
  ASSERT_NE(dialog, nullptr) << "no main dialog";
  EXPECT_TRUE(castora.WaitHiddenWindow(0) != nullptr) << "no hidden window of class CastoraWndClass";
  ASSERT_TRUE(monitor.WaitFor(castora.ProcessId(), "WM_EV_AVS_CONT", kConnectWaitMs))
      << "no automatic connection; trace:\n" << monitor.From(castora.ProcessId());
  ASSERT_TRUE(monitor.WaitFor(castora.ProcessId(), "MDS_Initialize_Transmitting", kShareWaitMs))
      << "sharing did not start; trace:\n" << monitor.From(castora.ProcessId());
  Sleep(kMirrorMs);
  EXPECT_TRUE(IsIconic(dialog)) << "the main dialog is minimised while it mirrors";

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs)) << "the program did not end after its main dialog closed";
  EXPECT_EQ(castora.ExitCode(), 0u);
}

}  // namespace
}  // namespace castora
