// Touches from the Linux receiver emulator move the Wine pointer: the emulator, started
// by run_against_emulator.sh with the taps below, taps two points of the screen once
// the session's touch channel is connected; the session reads the frames, the touch
// gestures make clicks of them and mouse_event moves the pointer there and clicks the
// list rows under the points.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "session/receiver_protocol.h"
#include "session/win/mouse_event_injector.h"
#include "tests/support/win/window_thread.h"

namespace castora::testing {
namespace {

using namespace std::chrono_literals;

// The emulator's taps (touch units), as CMakeLists.txt gives them: "2240,2276;2240,3413".
constexpr int kTaps[][2] = {{2240, 2276}, {2240, 3413}};
constexpr auto kEventWait = 10s;
constexpr auto kTapsWait = 20s;

constexpr int kListLeft = 200;
constexpr int kListTop = 100;
constexpr int kListWidth = 400;
constexpr int kListHeight = 500;
constexpr int kRows = 40;


class PrimaryScreen : public CapturedScreen {
 public:
  ScreenArea CapturedArea() override {
    return ScreenArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
};

// The pixel a touch unit names on a monitor of the given extent (nearest pixel).
int PixelOf(int units, int extent) {
  return static_cast<int>((static_cast<int64_t>(units) * extent + proto::kTouchUnits / 2) / proto::kTouchUnits);
}

int RowAt(HWND list, int x, int y) {
  POINT p{x, y};
  ScreenToClient(list, &p);
  const LRESULT r = SendMessageW(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
  return HIWORD(r) ? -1 : LOWORD(r);
}

TEST(TouchesFromTheLinuxEmulator, MoveTheWinePointerAndClickTheRowsUnderThem) {
  test::WindowThread window([] { return test::CreateListWindow(kListLeft, kListTop, kListWidth, kListHeight, kRows); });
  HWND list = window.window();
  ASSERT_NE(list, nullptr);
  PrimaryScreen screen;
  const ScreenArea area = screen.CapturedArea();
  int expectedRow[2] = {};
  POINT expectedAt[2] = {};
  for (int i = 0; i < 2; ++i) {
    expectedAt[i] = POINT{PixelOf(kTaps[i][0], area.width), PixelOf(kTaps[i][1], area.height)};
    expectedRow[i] = RowAt(list, expectedAt[i].x, expectedAt[i].y);
    ASSERT_GE(expectedRow[i], 0) << "tap " << i << " is not on the list";
  }
  ASSERT_NE(expectedRow[0], expectedRow[1]);

  QueueEventPoster events;
  MouseEventInjector injector;
  AVDataSender::Options options;
  options.injector = &injector;
  options.capturedScreen = &screen;
  AVDataSender sender(events, options);
  ASSERT_TRUE(sender.Start(7, "127.0.0.1", "Windows sender", PasswordMode::kAsk, ""));
  ASSERT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_CONT, kEventWait));

  // First tap: its row is selected and the pointer rests on the tap's pixel. Then the
  // second tap moves both on.
  for (int i = 0; i < 2; ++i) {
    bool selected = false;
    for (auto waited = 0ms; waited < kTapsWait && !selected; waited += 20ms) {
      selected = SendMessageW(list, LB_GETCURSEL, 0, 0) == expectedRow[i];
      if (!selected) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(selected) << "tap " << i << ": row " << expectedRow[i] << " never selected (selection "
                          << SendMessageW(list, LB_GETCURSEL, 0, 0) << ")";
    POINT at{};
    GetCursorPos(&at);
    EXPECT_EQ(at.x, expectedAt[i].x) << "tap " << i;
    EXPECT_EQ(at.y, expectedAt[i].y) << "tap " << i;
  }
  sender.StopMirror();
}

}  // namespace
}  // namespace castora::testing
