// The Windows program in Cast mode with the automatic connection, against the Linux
// receiver emulator (run_against_emulator.sh starts it with its LAN responder and its
// share button pressed): castora.exe finds the receiver by broadcast, connects to it by
// itself, mirrors the desktop when the receiver shares, and ends with exit code 0 when
// its main dialog is closed. The script then checks the pictures the emulator decoded,
// down to the colour of this program's window (the last test's run). The display on/off
// messages of another process are sent here too: they decide what that connection targets.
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
constexpr DWORD kDisplayChangeRetryMs = 2000;
constexpr DWORD kExitWaitMs = 30000;
// A window the receiver must show (the script checks the picture at its centre for
// this colour).
constexpr COLORREF kWindowColour = RGB(0x30, 0xA0, 0xE0);
constexpr RECT kWindow{40, 60, 240, 210};

// Display on (3025) and off (3026) posted by another process to the hidden window switch
// the address the automatic connection looks for: off (as at start) the reverse-mirror
// address, which no receiver has here; on the "Connecting IP", the emulator's.
TEST(CastoraProgramShellMessages, DisplayOnAndOffFromAnotherProcessSwitchTheAutomaticTarget) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  const std::string receiver = test::TestAdapterAddress();
  const std::string nobody = "192.0.2.1";  // an address kept for documentation: no receiver there
  test::WriteAutoCastSettings(receiver, nobody);
  test::CastoraProgram castora;
  ASSERT_TRUE(castora.Start());
  const DWORD id = castora.ProcessId();
  const HWND hidden = castora.WaitHiddenWindow(kConnectWaitMs);
  ASSERT_NE(hidden, nullptr) << "no hidden window of class CastoraWndClass";
  ASSERT_TRUE(monitor.WaitFor(id, "OnOff(1),working(0),mirroring(0)," + nobody, kConnectWaitMs))
      << "the idle check never looked for the reverse-mirror address; trace:\n" << monitor.From(id);

  PostMessageW(hidden, 3025, 0, 0);  // display on
  ASSERT_TRUE(monitor.WaitFor(id, "WM_WINDISPLAY_ON\n", kShareWaitMs));
  ASSERT_TRUE(monitor.WaitFor(id, "OnOff(0),working(0),mirroring(0)," + receiver, kConnectWaitMs))
      << "trace:\n" << monitor.From(id);
  ASSERT_TRUE(monitor.WaitFor(id, "WM_EV_AVS_CONT", kConnectWaitMs)) << "no automatic connection to the Connecting IP";

  PostMessageW(hidden, 3026, 0, 0);  // display off
  ASSERT_TRUE(monitor.WaitFor(id, "WM_WINDISPLAY_OFF\n", kShareWaitMs));
  ASSERT_TRUE(monitor.WaitFor(id, "OnOff(1),working(1),", kConnectWaitMs)) << "trace:\n" << monitor.From(id);
  // The idle check's line after display off names the reverse-mirror address again.
  const std::string trace = monitor.From(id);
  const size_t check = trace.find("OnOff(1),working(1),", trace.find("WM_WINDISPLAY_OFF"));
  ASSERT_NE(check, std::string::npos);
  const std::string line = trace.substr(check, trace.find('\n', check) - check);
  EXPECT_EQ(line.substr(line.rfind(',') + 1), nobody) << line;

  const HWND dialog = castora.WaitMainDialog(0);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs));
  EXPECT_EQ(castora.ExitCode(), 0u);
}

// Starts the program with its automatic connection pointed at the receiver (display on)
// until it mirrors, then points the connection at an address no receiver has (display
// off), so that only what the test does brings a connection back. The program's hidden
// window; null, with the failure added, when the program did not mirror.
HWND MirrorOnceThenPointAway(test::DebugMonitor& monitor, test::CastoraProgram& castora) {
  test::WriteAutoCastSettings(test::TestAdapterAddress(), "192.0.2.1");
  if (!castora.Start()) {
    ADD_FAILURE() << "castora.exe did not start";
    return nullptr;
  }
  const DWORD id = castora.ProcessId();
  const HWND hidden = castora.WaitHiddenWindow(kConnectWaitMs);
  if (!hidden) {
    ADD_FAILURE() << "no hidden window of class CastoraWndClass";
    return nullptr;
  }
  PostMessageW(hidden, 3025, 0, 0);  // display on: the automatic connection goes to the receiver
  if (!monitor.WaitFor(id, "MDS_Initialize_Transmitting", kConnectWaitMs + kShareWaitMs)) {
    ADD_FAILURE() << "no mirroring; trace:\n" << monitor.From(id);
    return nullptr;
  }
  PostMessageW(hidden, 3026, 0, 0);  // display off
  return hidden;
}

// The desktop session locked while the program mirrors ends the connection; unlocked, the
// program connects again to the same receiver and mirrors at once. Wine never reports a
// lock: the test posts the system's notification to the hidden window itself. The
// automatic connection is pointed away (display off) before the lock, so that only the
// unlock can bring the connection back.
TEST(CastoraProgramShellMessages, SessionLockDisconnectsAndUnlockMirrorsAgain) {
  constexpr UINT kSessionChange = 0x02B1;  // WM_WTSSESSION_CHANGE
  constexpr WPARAM kLocked = 7, kUnlocked = 8;
  constexpr DWORD kQuietMs = 5000;  // more than two ticks of the idle check
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  test::CastoraProgram castora;
  const HWND hidden = MirrorOnceThenPointAway(monitor, castora);
  ASSERT_NE(hidden, nullptr);
  const DWORD id = castora.ProcessId();

  PostMessageW(hidden, kSessionChange, kLocked, 1);
  ASSERT_TRUE(monitor.WaitFor(id, "WM_WTSSESSION_CHANGE:7,1\n\n", kShareWaitMs));
  ASSERT_TRUE(monitor.WaitFor(id, "WM_EV_AVS_DISC", kShareWaitMs)) << "locking did not disconnect; trace:\n"
                                                                  << monitor.From(id);
  const size_t locked = monitor.From(id).size();
  Sleep(kQuietMs);
  ASSERT_EQ(monitor.From(id).find("WM_EV_AVS_CONT", locked), std::string::npos) << "connected again while locked";
  ASSERT_EQ(monitor.From(id).find("MDS_Initialize_Transmitting", locked), std::string::npos);

  PostMessageW(hidden, kSessionChange, kUnlocked, 1);
  ASSERT_TRUE(monitor.WaitFor(id, "WM_WTSSESSION_CHANGE:8,1\n\n", kShareWaitMs));
  for (DWORD waited = 0; waited < kShareWaitMs; waited += 100) {
    if (monitor.From(id).find("MDS_Initialize_Transmitting", locked) != std::string::npos) break;
    Sleep(100);
  }
  EXPECT_NE(monitor.From(id).find("MDS_Initialize_Transmitting", locked), std::string::npos)
      << "no mirroring after unlocking; trace:\n" << monitor.From(id);

  const HWND dialog = castora.WaitMainDialog(0);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs));
  EXPECT_EQ(castora.ExitCode(), 0u);
}

// Log-off, restart or shut-down while the program mirrors: asked first, the program lets
// the session end, and at the end it ends the run before Windows ends the program, which
// gives the sound devices back their mute and default device. Wine never ends a session:
// the test sends the two messages the system sends.
TEST(CastoraProgramShellMessages, SessionEndEndsTheRunBeforeTheProgramIsEnded) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  test::CastoraProgram castora;
  const HWND hidden = MirrorOnceThenPointAway(monitor, castora);
  ASSERT_NE(hidden, nullptr);
  const DWORD id = castora.ProcessId();

  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(hidden, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, kShareWaitMs, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the program refused the session's end";
  const size_t asked = monitor.From(id).size();
  ASSERT_TRUE(SendMessageTimeoutW(hidden, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, kShareWaitMs, &answer));
  // The run ended while the message was handled (its trace may reach the monitor later).
  for (DWORD waited = 0; waited < kShareWaitMs; waited += 100) {
    if (monitor.From(id).find("MDS_Stop_Transmitting", asked) != std::string::npos) break;
    Sleep(100);
  }
  const std::string trace = monitor.From(id);
  const size_t ended = trace.find("WM_ENDSESSION\n", asked);
  ASSERT_NE(ended, std::string::npos) << trace;
  EXPECT_NE(trace.find("MDS_Stop_Transmitting", ended), std::string::npos) << "the run went on; trace:\n" << trace;

  const HWND dialog = castora.WaitMainDialog(0);
  ASSERT_NE(dialog, nullptr);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs));
}

TEST(CastoraProgramCastMode, ConnectsAutomaticallyAndMirrorsTheDesktop) {
  test::DebugMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  test::WindowThread window([] {
    return test::CreateSolidWindow(kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                                   kWindow.bottom - kWindow.top, kWindowColour);
  });
  const std::string receiver = test::TestAdapterAddress();
  test::WriteAutoCastSettings(receiver);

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
  // A display change (posted by the test: Wine's one display never changes) restarts the
  // stream once the capture has settled. A loaded machine captures fewer pictures a second
  // and settles later: the change is posted again until it is taken.
  bool restarted = false;
  for (DWORD waited = 0; !restarted && waited < kShareWaitMs; waited += kDisplayChangeRetryMs) {
    PostMessageW(castora.WaitHiddenWindow(0), WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 720));
    restarted = monitor.WaitFor(castora.ProcessId(), "WM_EV_AVS_RESC", kDisplayChangeRetryMs);
  }
  EXPECT_TRUE(restarted) << "no stream restart after a display change; trace:\n" << monitor.From(castora.ProcessId());
  Sleep(kMirrorMs);

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_TRUE(castora.WaitExit(kExitWaitMs)) << "the program did not end after its main dialog closed";
  EXPECT_EQ(castora.ExitCode(), 0u);
}

}  // namespace
}  // namespace castora
