// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// The player with its Qt windows and OpenGL presenter under Xvfb: what reaches the
// screen, window placement, size changes, stop and restart, closing, reverse touches.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "reverse/qt/gl_presenter.h"
#include "reverse/qt/qt_player_ui.h"
#include "reverse/qt/qt_player_window.h"
#include "reverse/reverse_mirror_service_impl.h"
#include "reverse/reverse_touch_link.h"
#include "session/data_packet_queue.h"
#include "shell/process_state.h"
#include "qt_test_support.h"
#include "stream_fixture.h"
#include "tools/receiver-emu/reverse/rev_touch_recorder.h"
#include "tools/receiver-emu/reverse/test_pattern.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using testing::ExpectPatternIn;
using testing::ExpectPatternShownIn;
using testing::Feeder;
using testing::GrabScreen;
using testing::Pump;
using testing::PumpUntil;
using testing::WindowOf;

// The test thread is also the Qt GUI thread, while the service runs the player on a thread of its
// own. Window changes and repaints take effect only while events are handled, so these tests pump
// events while they wait instead of just sleeping.
class QtPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autorevm.ResetToInitial();
    service_.SetHost({&dialog_, &ui_, nullptr});
  }
  void TearDown() override {
    // The player thread ends before its window is destroyed. A test that closed the window leaves
    // Window() null, hence the check; the short pump lets pending window events finish before the
    // next test.
    service_.Stop();
    if (auto* w = WindowOf(service_.Window())) w->DestroyPlayerWindow();
    Pump(50ms);
    g_autorevm.ResetToInitial();
  }
  size_t Events(uint32_t message, uintptr_t wparam) const { return dialog_.CountPosted(message, wparam); }
  // The count is a total since the test began, not a number of new events: a second picture size
  // is awaited with 2.
  bool PumpUntilEvents(uint32_t message, uintptr_t wparam, size_t count) {
    return testing::PumpUntilPosted(dialog_, message, wparam, count, 15s);
  }

  QueueEventPoster dialog_;
  QtPlayerUi ui_;
  ReverseMirrorService service_;
};

TEST_F(QtPlayerTest, FullScreenShowsThePatternKeepsItOverBadDataAndFollowsARotation) {
  ASSERT_TRUE(service_.Start());
  QtPlayerWindow* window = WindowOf(service_.Window());
  ASSERT_NE(window, nullptr);
  {
    // The block ends this feeder before the test puts units of its own into the queue.
    Feeder feeder(service_.Queue(), testing::EncodePattern(1280, 720, 30));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
    ASSERT_TRUE(PumpUntil([&] { return window->isExposed(); }, 5s));
    EXPECT_EQ(window->geometry(), QRect(0, 0, 1920, 1080));
    ExpectPatternShownIn(QRect(0, 0, 1920, 1080), 40);
  }
  // Undecodable units: dropped, the last picture stays.
  std::vector<uint8_t> noise(50'000);
  // The same noise on each run: index 0 gives 0 and index 1 gives 239.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(testing::FeedUnit(service_.Queue(), noise));
  Pump(300ms);
  // One grab after a fixed pump, with no new picture to wait for: what is on the screen must be
  // the picture from before the noise.
  ExpectPatternIn(GrabScreen(), QRect(0, 0, 1920, 1080), 40);

  // The receiver turns to portrait: a new placement, a new presenter, a second event.
  {
    Feeder feeder(service_.Queue(), testing::EncodePattern(720, 1280, 30));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 2));
    // QRect takes a width where PlayerRect takes a right edge: 1080 * 720 / 1280 = 607 wide, from
    // (1920 - 607) / 2 = 656.
    ASSERT_TRUE(PumpUntil([&] { return window->geometry() == QRect(656, 0, 607, 1080); }, 5s));
    ExpectPatternShownIn(QRect(656, 0, 607, 1080), 40);
  }
  EXPECT_EQ(Events(WM_EVENT_REVPLAYER, 0), 2u);
  // No exit event: the player thread has outlived the noise and the change of size.
  EXPECT_EQ(Events(WM_EVENT_REVPLAYER, 1), 0u);
}

TEST_F(QtPlayerTest, StopHidesTheWindowAndARestartReusesIt) {
  ASSERT_TRUE(service_.Start());
  // Holding the handle keeps the window object alive, so comparing it after each restart really
  // shows that the window was reused.
  auto handle = service_.Window();
  QtPlayerWindow* window = WindowOf(handle);
  {
    Feeder feeder(service_.Queue(), testing::EncodePattern(640, 360, 10));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
    ASSERT_TRUE(PumpUntil([&] { return window->isVisible(); }, 5s));
    // Stop while the stream still arrives; the feeder ends with the queue.
    service_.Stop();
  }
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 1));
  ASSERT_TRUE(PumpUntil([&] { return !window->isVisible(); }, 5s));
  EXPECT_EQ(service_.Queue(), nullptr);

  // Stop again while the player waits on an empty queue.
  ASSERT_TRUE(service_.Start());
  EXPECT_EQ(service_.Window(), handle);
  // Gives the player time to reach the empty queue, so that the stop has to wake a blocked read.
  Pump(100ms);
  service_.Stop();
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 2));

  ASSERT_TRUE(service_.Start());
  EXPECT_EQ(service_.Window(), handle);
  Feeder feeder(service_.Queue(), testing::EncodePattern(640, 360, 10));
  // The picture size is that of the first run, yet a second event comes: each run starts without a
  // remembered size.
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 2));
  ASSERT_TRUE(PumpUntil([&] { return window->isVisible(); }, 5s));
}

TEST_F(QtPlayerTest, AClickClosesTheFullScreenWindowWhilePicturesArrive) {
  ASSERT_TRUE(service_.Start());
  QtPlayerWindow* window = WindowOf(service_.Window());
  Feeder feeder(service_.Queue(), testing::EncodePattern(1280, 720, 10));
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // sendEvent calls the window's handler directly, before it returns. The press alone closes the
  // window, without a release. The service gives up its handle as a result, so the raw window
  // pointer is not used after this.
  QCoreApplication::sendEvent(window, &click);
  ASSERT_TRUE(PumpUntilEvents(WM_COMMAND_MESSAGE, kConnectButtonId, 1));
  EXPECT_EQ(service_.Window(), nullptr);
  Pump(300ms);  // pictures still arrive and are drawn nowhere
  // Closing the window only posts the button press; the service runs on until it is stopped here,
  // and only then does the exit event come.
  service_.Stop();
  feeder.Stop();
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 1));
}

TEST_F(QtPlayerTest, CloseFromAnotherThreadEndsTheWindowLikeItsCloseBox) {
  // Display on: the program closes the player window from its message handling.
  ASSERT_TRUE(service_.Start());
  // Kept by the test, so Exists() and a second Close() can still be called after the service has
  // let go of the window.
  std::shared_ptr<PlayerWindow> handle = service_.Window();
  ASSERT_NE(handle, nullptr);
  Feeder feeder(service_.Queue(), testing::EncodePattern(640, 360, 10));
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
  // The GUI thread sits in join() and handles no events meanwhile, so Close() must hand the work
  // over and return; waiting for the window to go would deadlock. The window ends in the pump that
  // follows.
  std::thread([handle] { handle->Close(); }).join();
  ASSERT_TRUE(PumpUntilEvents(WM_COMMAND_MESSAGE, kConnectButtonId, 1));
  EXPECT_FALSE(handle->Exists());
  EXPECT_EQ(service_.Window(), nullptr);
  handle->Close();  // gone: nothing happens
  service_.Stop();
  feeder.Stop();
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 1));
}

TEST_F(QtPlayerTest, WindowedVariantSendsTouchesAndClosesLikeADialog) {
  // Has to come before Start, where the window variant is chosen.
  g_autorevm.Enable.store(0);
  emu::RevTouchRecorder recorder;
  ASSERT_TRUE(recorder.Start("127.0.0.1", 0));
  TcpReverseTouchLink link("127.0.0.1", recorder.Port());
  service_.SetSession(&link);
  ASSERT_TRUE(service_.Start());
  ASSERT_TRUE(recorder.WaitForConnections(1, 5s));
  QtPlayerWindow* window = WindowOf(service_.Window());
  Feeder feeder(service_.Queue(), testing::EncodePattern(1920, 1080, 10));
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
  // Waits for the geometry as well as the exposure, because the touch coordinates below are scaled
  // by this client size.
  ASSERT_TRUE(PumpUntil([&] { return window->geometry() == QRect(473, 252, 975, 576) && window->isExposed(); }, 5s));
  EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
  ExpectPatternShownIn(QRect(473, 252, 975, 576), 40);

  // Builds an event with matching local and global positions. button is the one that caused the
  // event and held the ones down afterwards, so a drag has NoButton with LeftButton held and a
  // release the reverse.
  auto mouse = [&](QEvent::Type type, double x, double y, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(x, y), window->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &e);
  };
  mouse(QEvent::MouseMove, 100, 100, Qt::NoButton, Qt::NoButton);  // not pressed: nothing sent
  mouse(QEvent::MouseButtonPress, 0, 0, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, 5000, 10, Qt::NoButton, Qt::LeftButton);  // dragged beyond the right edge
  mouse(QEvent::MouseButtonRelease, 5000, 10, Qt::LeftButton, Qt::NoButton);
  mouse(QEvent::MouseMove, 200, 200, Qt::NoButton, Qt::NoButton);  // released: nothing sent
  ASSERT_TRUE(recorder.WaitForTouches(3, 5s));
  // Time for a stray fourth touch to arrive; without it the count of 3 would not show that the
  // moves with no button held sent nothing.
  Pump(200ms);
  auto touches = recorder.Touches();
  ASSERT_EQ(touches.size(), 3u);
  for (const auto& t : touches) EXPECT_TRUE(t.wellFormed);
  EXPECT_EQ(touches[0].action, 7);
  EXPECT_EQ(touches[0].x, 0);
  EXPECT_EQ(touches[0].y, 0);
  EXPECT_EQ(touches[1].action, 7);
  EXPECT_EQ(touches[1].x, 8191);
  EXPECT_EQ(touches[2].action, 4);

  // The picture fills the 975 x 576 client area: its centre is the receiver's centre and
  // its corner pixels reach the receiver's edges.
  struct Tap {
    double x, y;
    int expectedX, expectedY;
  } taps[] = {{487.5, 288, 4096, 4096}, {0, 0, 0, 0}, {974, 0, 8183, 0}, {0, 575, 0, 8177}, {974, 575, 8183, 8177}};
  for (const Tap& t : taps) {
    mouse(QEvent::MouseButtonPress, t.x, t.y, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, t.x, t.y, Qt::LeftButton, Qt::NoButton);
  }
  // Each tap adds a press and a release to the first three touches: 3 + 2 * 5 = 13.
  ASSERT_TRUE(recorder.WaitForTouches(3 + 2 * std::size(taps), 5s));
  touches = recorder.Touches();
  for (size_t i = 0; i < std::size(taps); ++i) {
    // The press of tap i sits at 3 + 2 * i, so tap 1 is at index 5, with its release right behind
    // it.
    const auto& press = touches[3 + 2 * i];
    EXPECT_EQ(press.action, 7);
    EXPECT_EQ(press.x, taps[i].expectedX) << "tap " << i;
    EXPECT_EQ(press.y, taps[i].expectedY) << "tap " << i;
  }

  // Escape is the dialog's cancel: the window is destroyed, the connect button pressed.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &escape);
  ASSERT_TRUE(PumpUntilEvents(WM_COMMAND_MESSAGE, kConnectButtonId, 1));
  EXPECT_EQ(service_.Window(), nullptr);
  service_.Stop();
  // The link and the recorder end with this test body, before TearDown uses the service again.
  service_.SetSession(nullptr);
}

// The presenter on its own, on a thread of its own as the player uses it.
TEST_F(QtPlayerTest, UploadWithoutAPictureMakesTheTextureOpaqueBlack) {
  auto handle = ui_.CreatePlayerWindow(PlayerWindowVariant::kWindowed, nullptr);
  QtPlayerWindow* window = WindowOf(handle);
  std::vector<uint32_t> afterPicture, afterNone;
  // Filled on the player thread and checked only after join(), so they need no lock; an empty
  // optional would also fail the comparison.
  std::optional<PresenterResult> initResult, textureResult, closedRender;
  // The two flags take turns: the window is destroyed only after drawn is set, and the player
  // draws again only after windowGone is set.
  std::atomic<bool> drawn{false}, windowGone{false};
  std::thread player([&] {
    // Created, used and released on this one thread, since an OpenGL context is current on one
    // thread at a time.
    GlPresenter display;
    initResult = display.Init(handle, 64, 32);
    textureResult = display.CreateTexture();
    display.CreateQuad();
    std::vector<uint8_t> red(64 * 32 * 3);
    // Sets the first byte of each RGB triple, giving pure red, which reads back as 0xFFFF0000:
    // alpha, red, green, blue.
    for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
    display.UploadRGB(red.data());
    display.ReadTexture(&afterPicture);
    display.UploadRGB(nullptr);
    display.ReadTexture(&afterNone);
    display.Render();
    drawn.store(true);
    while (!windowGone.load()) std::this_thread::sleep_for(5ms);
    closedRender = display.Render();  // the window is gone: skipped, no crash
    display.ReleaseAll();
  });
  // Pumps instead of joining, so the window's events are handled while the other thread draws into
  // it.
  ASSERT_TRUE(PumpUntil([&] { return drawn.load(); }, 10s));
  window->DestroyPlayerWindow();
  windowGone.store(true);
  player.join();
  EXPECT_EQ(initResult, PresenterResult::kOk);
  EXPECT_EQ(textureResult, PresenterResult::kOk);
  ASSERT_EQ(afterPicture.size(), 64u * 32u);
  EXPECT_EQ(afterPicture[0], 0xFFFF0000u);
  ASSERT_EQ(afterNone.size(), 64u * 32u);
  // Checks the whole texture: black must have replaced the red everywhere, with alpha still at
  // 255.
  for (uint32_t p : afterNone) ASSERT_EQ(p, 0xFF000000u);
  EXPECT_EQ(closedRender, PresenterResult::kFailed);
}

}  // namespace
}  // namespace castora
