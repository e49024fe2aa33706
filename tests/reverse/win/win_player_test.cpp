// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// The player with its Win32 windows and Direct3D 9 presenter under Wine, on the run's
// 1280 x 720 display: what reaches the screen, placement, a size change, stop and
// restart, the ways a window closes, and the reverse touches of the windowed variant.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "reverse/reverse_mirror_service_impl.h"
#include "reverse/reverse_touch_link.h"
#include "reverse/win/win_player_ui.h"
#include "reverse/win/win_player_window.h"
#include "shell/process_state.h"
#include "tools/receiver-emu/reverse/rev_touch_recorder.h"
#include "win_player_support.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using testing::ClientOnScreen;
using testing::ExpectPatternShownIn;
using testing::Feeder;
using testing::Pump;
using testing::PumpUntil;
using testing::SameRect;
using testing::WindowRect;

constexpr int kPatternTolerance = 40;  // the round trip through YUV 4:2:0 and H.264

HWND HandleOf(const std::shared_ptr<PlayerWindow>& window) {
  auto link = std::dynamic_pointer_cast<WinPlayerWindow>(window);
  return link ? link->Handle() : nullptr;
}

class WinPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autorevm.ResetToInitial();
    service_.SetHost({&dialog_, &ui_, nullptr});
  }
  void TearDown() override {
    service_.Stop();
    if (HWND w = HandleOf(service_.Window())) DestroyWindow(w);
    Pump(50ms);
    g_autorevm.ResetToInitial();
  }
  bool PumpUntilEvents(uint32_t message, uintptr_t wparam, size_t count) {
    return testing::PumpUntilPosted(dialog_, message, wparam, count, 20s);
  }
  size_t Events(uint32_t message, uintptr_t wparam) const { return dialog_.CountPosted(message, wparam); }

  QueueEventPoster dialog_;
  WinPlayerUi ui_;
  ReverseMirrorService service_;
};

TEST_F(WinPlayerTest, FullScreenShowsThePatternAndFollowsARotation) {
  ASSERT_EQ(ui_.DesktopSize(), (PlayerSize{1280, 720}));
  ASSERT_TRUE(service_.Start());
  HWND window = HandleOf(service_.Window());
  ASSERT_NE(window, nullptr);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
  {
    Feeder feeder(service_.Queue(), testing::EncodePattern(1280, 720, 30));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window); }, 5s));
    EXPECT_TRUE(SameRect(WindowRect(window), {0, 0, 1280, 720}));
    ExpectPatternShownIn(ClientOnScreen(window), kPatternTolerance);
  }
  // The receiver turns to portrait: a full-height band of its aspect ratio, centred
  // (720 * 720 / 1280 = 405 wide), a new presenter and a second event.
  {
    Feeder feeder(service_.Queue(), testing::EncodePattern(720, 1280, 30));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 2));
    ASSERT_TRUE(PumpUntil([&] { return SameRect(WindowRect(window), {437, 0, 842, 720}); }, 5s));
    ExpectPatternShownIn(ClientOnScreen(window), kPatternTolerance);
  }
  EXPECT_EQ(Events(WM_EVENT_REVPLAYER, 1), 0u);
}

TEST_F(WinPlayerTest, StopHidesTheWindowAndARestartReusesIt) {
  ASSERT_TRUE(service_.Start());
  auto handle = service_.Window();
  HWND window = HandleOf(handle);
  {
    Feeder feeder(service_.Queue(), testing::EncodePattern(640, 360, 10));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window); }, 5s));
    service_.Stop();  // while the stream still arrives; the feeder ends with the queue
  }
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, 1));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(window); }, 5s));
  EXPECT_TRUE(IsWindow(window));

  ASSERT_TRUE(service_.Start());
  EXPECT_EQ(service_.Window(), handle);
  Feeder feeder(service_.Queue(), testing::EncodePattern(640, 360, 10));
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 2));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window); }, 5s));
  ExpectPatternShownIn(ClientOnScreen(window), kPatternTolerance);
}

// Every way the user closes a player window destroys it and presses the main dialog's
// connect button, while pictures still arrive.
TEST_F(WinPlayerTest, EveryWayOfClosingDestroysTheWindowAndPressesConnect) {
  struct Case {
    const char* name;
    PlayerWindowVariant variant;
    std::function<void(const std::shared_ptr<PlayerWindow>&)> close;
  } cases[] = {
      {"a click into the full-screen window", PlayerWindowVariant::kFullScreen,
       [](const auto& w) { SendMessageW(HandleOf(w), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50)); }},
      {"Cancel (IDCANCEL)", PlayerWindowVariant::kWindowed,
       [](const auto& w) { SendMessageW(HandleOf(w), WM_COMMAND, IDCANCEL, 0); }},
      {"OK (IDOK)", PlayerWindowVariant::kFullScreen,
       [](const auto& w) { SendMessageW(HandleOf(w), WM_COMMAND, IDOK, 0); }},
      {"the Escape key", PlayerWindowVariant::kWindowed,
       [](const auto& w) { PostMessageW(HandleOf(w), WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"the Enter key", PlayerWindowVariant::kFullScreen,
       [](const auto& w) { PostMessageW(HandleOf(w), WM_KEYDOWN, VK_RETURN, 0); }},
      {"the close box", PlayerWindowVariant::kWindowed,
       [](const auto& w) { SendMessageW(HandleOf(w), WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"Close from another thread", PlayerWindowVariant::kFullScreen,
       [](const auto& w) { std::thread([w] { w->Close(); }).join(); }},
  };
  size_t closes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_autorevm.Enable.store(c.variant == PlayerWindowVariant::kFullScreen ? 1 : 0);
    ASSERT_TRUE(service_.Start());
    std::shared_ptr<PlayerWindow> handle = service_.Window();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Variant(), c.variant);
    HWND window = HandleOf(handle);
    Feeder feeder(service_.Queue(), testing::EncodePattern(640, 360, 10));
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, closes + 1));
    c.close(handle);
    ASSERT_TRUE(PumpUntilEvents(WM_COMMAND_MESSAGE, kConnectButtonId, ++closes));
    EXPECT_FALSE(handle->Exists());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(service_.Window(), nullptr);
    handle->Close();  // gone: nothing happens
    Pump(200ms);      // pictures still arrive and are drawn nowhere
    service_.Stop();
    feeder.Stop();
    ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 1, closes));
  }
  EXPECT_EQ(Events(WM_COMMAND_MESSAGE, kConnectButtonId), std::size(cases));
}

class WinPlayerTouchTest : public WinPlayerTest {
 protected:
  void SetUp() override {
    WinPlayerTest::SetUp();
    g_autorevm.Enable.store(0);  // the windowed variant
    ASSERT_TRUE(recorder_.Start("127.0.0.1", 0));
    link_ = std::make_unique<TcpReverseTouchLink>("127.0.0.1", recorder_.Port());
    service_.SetSession(link_.get());
  }
  void TearDown() override {
    WinPlayerTest::TearDown();
    service_.SetSession(nullptr);
    recorder_.Stop();
  }
  emu::RevTouchRecorder recorder_;
  std::unique_ptr<TcpReverseTouchLink> link_;
};

TEST_F(WinPlayerTouchTest, WindowedVariantIsTopMostShowsThePatternAndSendsTouches) {
  ASSERT_TRUE(service_.Start());
  ASSERT_TRUE(recorder_.WaitForConnections(1, 5s));
  HWND window = HandleOf(service_.Window());
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  Feeder feeder(service_.Queue(), testing::EncodePattern(1280, 720, 10));
  ASSERT_TRUE(PumpUntilEvents(WM_EVENT_REVPLAYER, 0, 1));
  // Half the desktop plus the frame (640 + 15 by 360 + 36), centred.
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window) && SameRect(WindowRect(window), {313, 162, 968, 558}); },
                        5s));
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const RECT client = ClientOnScreen(window);
  ExpectPatternShownIn(client, kPatternTolerance);

  // Messages as the window system gives them, at client coordinates.
  const int w = client.right - client.left, h = client.bottom - client.top;
  auto mouse = [&](UINT message, int x, int y) {
    SendMessageW(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
  };
  struct Step {
    UINT message;
    int x, y;
    bool sends;
    int action, expectedX, expectedY;
  } steps[] = {
      {WM_MOUSEMOVE, 100, 100, false, 0, 0, 0},        // not pressed: nothing sent
      {WM_LBUTTONDOWN, 0, 0, true, 7, 0, 0},           // top-left corner
      {WM_MOUSEMOVE, w + 300, 10, true, 7, 8191, 10 * 8192 / h},  // beyond the right edge
      {WM_MOUSEMOVE, -40, -3, true, 7, 0, 0},          // beyond the left and top edges
      {WM_MOUSEMOVE, w / 2, h / 2, true, 7, (w / 2) * 8192 / w, (h / 2) * 8192 / h},
      {WM_LBUTTONUP, w - 1, h - 1, true, 4, (w - 1) * 8192 / w, (h - 1) * 8192 / h},
      {WM_MOUSEMOVE, 200, 200, false, 0, 0, 0},        // released: nothing sent
  };
  size_t expected = 0;
  for (const Step& s : steps) {
    mouse(s.message, s.x, s.y);
    if (s.sends) ++expected;
  }
  ASSERT_TRUE(recorder_.WaitForTouches(expected, 5s));
  Pump(200ms);
  auto touches = recorder_.Touches();
  ASSERT_EQ(touches.size(), expected);
  size_t i = 0;
  for (const Step& s : steps) {
    if (!s.sends) continue;
    SCOPED_TRACE(::testing::Message() << "step at " << s.x << "," << s.y);
    EXPECT_TRUE(touches[i].wellFormed);
    EXPECT_EQ(touches[i].action, s.action);
    EXPECT_EQ(touches[i].x, s.expectedX);
    EXPECT_EQ(touches[i].y, s.expectedY);
    ++i;
  }

  // A real click in the middle of the picture: the pointer goes there and the button is
  // pressed and released through the input system.
  const POINT centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  SetCursorPos(centre.x, centre.y);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto t = recorder_.Touches();
        return t.size() >= expected + 2 && t.back().action == 4;
      },
      5s));
  touches = recorder_.Touches();
  // A press, possibly moves that stay where the pointer is, a release.
  const int centreX = (centre.x - client.left) * 8192 / w, centreY = (centre.y - client.top) * 8192 / h;
  EXPECT_EQ(touches[expected].action, 7);
  for (size_t k = expected; k < touches.size(); ++k) {
    EXPECT_EQ(touches[k].action, k + 1 == touches.size() ? 4 : 7);
    EXPECT_EQ(touches[k].x, centreX);
    EXPECT_EQ(touches[k].y, centreY);
  }
}

}  // namespace
}  // namespace castora
