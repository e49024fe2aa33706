// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// Reverse mirroring on Windows end to end against the Linux receiver emulator on
// 127.0.0.1 (started by run_against_emulator.sh): the session asks for the receiver's
// screen, its reader fills the service's queue, the player shows the emulator's
// pattern through Direct3D 9 and follows its rotation, a press in the window goes back
// on the reverse-touch port, and closing the window ends it all. The emulator listens
// for touches elsewhere: this program records them on the receiver's port 11110 itself.
// The test plays the main dialog's part (session event 8, the connect button, the end).
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "reverse/reverse_mirror_service_impl.h"
#include "reverse/reverse_touch_link.h"
#include "reverse/win/win_player_ui.h"
#include "reverse/win/win_player_window.h"
#include "session/av_data_sender.h"
#include "session/receiver_protocol.h"
#include "shell/process_state.h"
#include "tools/receiver-emu/reverse/rev_touch_recorder.h"
#include "win_player_support.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using testing::ClientOnScreen;
using testing::ExpectPatternShownIn;
using testing::PumpUntil;
using testing::SameRect;
using testing::WindowRect;

constexpr int kPatternTolerance = 40;  // the round trip through YUV 4:2:0 and H.264
constexpr uint8_t kStation = 1;

// The session's reverse-touch channel, opened with the session's own connect.
class SenderReverseTouch : public ReverseTouchLink {
 public:
  explicit SenderReverseTouch(AVDataSender& sender) : sender_(sender) {}
  ~SenderReverseTouch() override { CloseReverseTouch(); }
  bool OpenReverseTouch() override {
    CloseReverseTouch();
    return sender_.CreateSocket(&socket_, proto::kReverseTouchPort);
  }
  void CloseReverseTouch() override { net::CloseSocket(socket_); }
  bool SendReverseTouch(const uint8_t* data, size_t length) override {
    return socket_ != net::kInvalidSocket && net::SendAll(socket_, data, length);
  }

 private:
  AVDataSender& sender_;
  net::SocketHandle socket_ = net::kInvalidSocket;
};

TEST(WindowsReverseMirrorAgainstLinuxEmulator, ShowsTheStreamFollowsARotationSendsATouchAndClosing) {
  g_autorevm.ResetToInitial();
  g_autorevm.Enable.store(0);  // the windowed variant, with reverse touches
  QueueEventPoster dialog;
  AVDataSender sender(dialog);
  SenderReverseTouch touch(sender);
  WinPlayerUi ui;
  ReverseMirrorService service;
  emu::RevTouchRecorder touches;
  ASSERT_TRUE(touches.Start("127.0.0.1", proto::kReverseTouchPort));
  auto events = [&](uint32_t message, uintptr_t wparam, size_t count) {
    return testing::PumpUntilPosted(dialog, message, wparam, count, 20s);
  };

  ASSERT_TRUE(sender.Start(kStation, "127.0.0.1", "emulator", PasswordMode::kAsk, ""));
  ASSERT_TRUE(events(WM_EVENT_AVDATASENDER, WM_EV_AVS_CONT, 1));
  // Commands are read by the state machine once the sender is set up.
  ASSERT_TRUE(PumpUntil([&] { return sender.MirrorStateNow() == STATUS_WAIT_SENDING; }, 5s));
  sender.RequestRevMirror();
  ASSERT_TRUE(events(WM_EVENT_AVDATASENDER, WM_EV_AVS_REVM, 1));
  service.SetHost({&dialog, &ui, &touch});
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(touches.WaitForConnections(1, 5s));
  sender.BindRevMirrorQueue(service.Queue());
  ASSERT_TRUE(sender.avsenderStartRevMirror());

  ASSERT_TRUE(events(WM_EVENT_REVPLAYER, 0, 1));
  auto link = std::dynamic_pointer_cast<WinPlayerWindow>(service.Window());
  ASSERT_NE(link, nullptr);
  HWND window = link->Handle();
  const RECT placed{313, 162, 968, 558};  // 640 + 15 by 360 + 36, centred on 1280 x 720
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window) && SameRect(WindowRect(window), placed); }, 5s));
  ExpectPatternShownIn(ClientOnScreen(window), kPatternTolerance);

  // The emulator turns to portrait after 45 frames: a second picture-on-screen event;
  // the windowed variant stretches either picture over its client area.
  ASSERT_TRUE(events(WM_EVENT_REVPLAYER, 0, 2));
  ExpectPatternShownIn(ClientOnScreen(window), kPatternTolerance);

  // A press at the picture's top-left corner goes back to the receiver.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 0));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(0, 0));
  ASSERT_TRUE(touches.WaitForTouches(2, 5s));
  auto recorded = touches.Touches();
  EXPECT_TRUE(recorded[0].wellFormed);
  EXPECT_EQ(recorded[0].action, 7);
  EXPECT_EQ(recorded[0].x, 0);
  EXPECT_EQ(recorded[0].y, 0);
  EXPECT_EQ(recorded[1].action, 4);

  // Closing the player window presses the connect button; the dialog ends the session
  // first, then the service.
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(events(WM_COMMAND_MESSAGE, kConnectButtonId, 1));
  EXPECT_FALSE(IsWindow(window));
  sender.StopMirror();
  sender.BindRevMirrorQueue(nullptr);
  service.Stop();
  ASSERT_TRUE(events(WM_EVENT_REVPLAYER, 1, 1));
  EXPECT_EQ(service.Queue(), nullptr);
  EXPECT_EQ(dialog.CountPosted(WM_EVENT_REVPLAYER, 0), 2u);
  touches.Stop();
  g_autorevm.ResetToInitial();
}

}  // namespace
}  // namespace castora
