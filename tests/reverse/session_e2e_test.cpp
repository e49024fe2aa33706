// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// Reverse mirroring end to end over loopback: the receiver emulator streams its test
// pattern when the session asks for it, the session's reader fills the service's
// queue, the player shows it, touches go back on the reverse-touch port. The test plays
// the main dialog's part (session events 8 and 1, the connect button).
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "qt_test_support.h"
#include "reverse/qt/qt_player_ui.h"
#include "reverse/reverse_mirror_service_impl.h"
#include "reverse/reverse_touch_link.h"
#include "session/av_data_sender.h"
#include "session/receiver_protocol.h"
#include "shell/process_state.h"
#include "tools/receiver-emu/receiver_emulator.h"
#include "tools/receiver-emu/reverse/emu_reverse_service.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using testing::ExpectPatternIn;
using testing::ExpectPatternShownIn;
using testing::GrabScreen;
using testing::Pump;
using testing::PumpUntil;
using testing::WindowOf;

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

class ReverseEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autorevm.ResetToInitial();
    g_autorevm.Enable.store(0);  // the windowed variant, with reverse touches
    ASSERT_TRUE(emulator_.Start());
  }
  void TearDown() override {
    sender_.StopMirror();
    service_.Stop();
    if (auto* w = WindowOf(service_.Window())) w->DestroyPlayerWindow();
    testing::Pump(50ms);
    if (reverse_) reverse_->Stop();
    emulator_.Stop();
    g_autorevm.ResetToInitial();
  }
  size_t Events(uint32_t message, uintptr_t wparam) const { return dialog_.CountPosted(message, wparam); }
  bool PumpUntilEvents(uint32_t message, uintptr_t wparam, size_t count) {
    return testing::PumpUntilPosted(dialog_, message, wparam, count, 20s);
  }
  // Connects, asks for reverse mirroring and, on session event 8, does what the main
  // dialog does: start the service, bind its queue, start the session's reader.
  void ConnectAndStartReverseMirror(const std::string& script) {
    emu::ReverseOptions options;
    ASSERT_TRUE(emu::ParseRevMirrorScript(script, &options.script));
    reverse_ = std::make_unique<emu::EmuReverseService>(emulator_, options);
    ASSERT_TRUE(reverse_->Start());
    ASSERT_TRUE(sender_.Start(1, "127.0.0.1", "emulator", PasswordMode::kPin8, ""));
    ASSERT_TRUE(emulator_.WaitConnected(10s));
    ASSERT_TRUE(PumpUntil([&] { return emulator_.WaitForRequest(proto::GET_HOST_INFO, 10ms); }, 10s));
    sender_.RequestRevMirror();
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_AVDATASENDER, WM_EV_AVS_REVM, 1));
    service_.SetHost({&dialog_, &ui_, &touch_});
    ASSERT_TRUE(service_.Start());
    sender_.BindRevMirrorQueue(service_.Queue());
    ASSERT_TRUE(sender_.avsenderStartRevMirror());
  }
  // The main dialog on disconnection: the session first, then the service.
  void EndSession() {
    sender_.StopMirror();
    sender_.BindRevMirrorQueue(nullptr);
    service_.Stop();
  }

  QueueEventPoster dialog_;
  emu::ReceiverEmulator emulator_{emu::Options{}};
  std::unique_ptr<emu::EmuReverseService> reverse_;
  AVDataSender sender_{dialog_};
  SenderReverseTouch touch_{sender_};
  QtPlayerUi ui_;
  ReverseMirrorService service_;
};

TEST_F(ReverseEndToEnd, StreamIsShownRotationResetsTouchesGoBackAndClosingEndsTheSession) {
  ConnectAndStartReverseMirror("1280x720:45,720x1280");
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
  QtPlayerWindow* window = WindowOf(service_.Window());
  ASSERT_NE(window, nullptr);
  const QRect placed(473, 252, 975, 576);
  ASSERT_TRUE(PumpUntil([&] { return window->geometry() == placed && window->isExposed(); }, 5s));
  ExpectPatternShownIn(placed, 40);

  // The emulator turns to portrait after 45 frames: a second picture-on-screen event.
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 2));
  ExpectPatternShownIn(placed, 40);  // the windowed variant stretches either picture
  EXPECT_EQ(Events(WM_EVENT_REVPLAYER, 0), 2u);

  // A press on the picture goes to the receiver's reverse-touch port.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), window->mapToGlobal(QPointF(0, 0)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &press);
  ASSERT_TRUE(reverse_->Touches().WaitForTouches(1, 5s));
  auto touch = reverse_->Touches().Touches().front();
  EXPECT_TRUE(touch.wellFormed);
  EXPECT_EQ(touch.action, 7);
  EXPECT_EQ(touch.x, 0);
  EXPECT_EQ(touch.y, 0);

  // Closing the player window presses the connect button; the dialog ends the session.
  window->close();
  ASSERT_TRUE(PumpUntilEvents(WM_COMMAND_MESSAGE, kConnectButtonId, 1));
  EndSession();
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 1));
  EXPECT_EQ(service_.Queue(), nullptr);
}

TEST_F(ReverseEndToEnd, AReceiverThatDropsMidStreamLeavesTheLastPictureAndStopsCleanly) {
  ConnectAndStartReverseMirror("1280x720");
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
  QtPlayerWindow* window = WindowOf(service_.Window());
  ASSERT_TRUE(PumpUntil([&] { return window->isExposed(); }, 5s));
  ExpectPatternShownIn(QRect(473, 252, 975, 576), 40);
  emulator_.DropConnection();
  Pump(500ms);
  ExpectPatternIn(GrabScreen(), QRect(473, 252, 975, 576), 40);
  EndSession();
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 1));
  EXPECT_FALSE(service_.Running());
}

}  // namespace
}  // namespace castora
