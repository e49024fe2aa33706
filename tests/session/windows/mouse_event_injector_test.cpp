// mouse_event injection under Wine: the absolute coordinates land on the desktop pixel
// asked for, and a tap from the receiver, through the touch gestures, really clicks a
// list row of a window on the screen.
#include "session/win/mouse_event_injector.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "session/receiver_protocol.h"
#include "session/touch_injector.h"
#include "tests/support/eventually.h"
#include "tests/support/win/window_thread.h"

namespace castora {
namespace {

using test::Eventually;
using test::EventuallyWithin;
using test::WindowThread;

// A busy machine (and Wine's own message relay) may take a while to deliver a click.
constexpr std::chrono::milliseconds kClickPatience{15000};

// The system's own rule for absolute coordinates: pixel = origin + a * extent / 65536,
// truncated (Windows) or rounded to the nearest pixel (some drivers).
int TruncatedPixel(int absolute, int origin, int extent) {
  return origin + static_cast<int>(static_cast<int64_t>(absolute) * extent / 65536);
}
int RoundedPixel(int absolute, int origin, int extent) {
  return origin + static_cast<int>((static_cast<int64_t>(absolute) * extent + 32768) / 65536);
}

TEST(AbsoluteMouseCoordinate, EveryPixelOfTheDesktopMapsBackToItself) {
  struct Desktop {
    int origin;
    int extent;
  };
  // A primary monitor alone, a desktop with a monitor left of the primary (negative
  // origin), a wide three-monitor desktop, odd sizes and a one-pixel one.
  const Desktop desktops[] = {{0, 1280}, {0, 1366}, {0, 1920}, {-1920, 3840}, {-1366, 5206}, {0, 7}, {0, 1}, {0, 720}};
  for (const Desktop& d : desktops) {
    for (int pixel = d.origin; pixel < d.origin + d.extent; ++pixel) {
      const int a = AbsoluteMouseCoordinate(pixel, d.origin, d.extent);
      ASSERT_GE(a, 0);
      ASSERT_LE(a, 65535);
      ASSERT_EQ(TruncatedPixel(a, d.origin, d.extent), pixel) << "origin " << d.origin << " extent " << d.extent;
      ASSERT_EQ(RoundedPixel(a, d.origin, d.extent), pixel) << "origin " << d.origin << " extent " << d.extent;
    }
  }
}

TEST(AbsoluteMouseCoordinate, PointsOffTheDesktopAreHeldAtItsEdges) {
  struct Case {
    int pixel, origin, extent, expected;
  };
  const Case cases[] = {
      {-1, 0, 1920, 0},
      {-5000, -1920, 3840, 0},
      {1920, 0, 1920, AbsoluteMouseCoordinate(1919, 0, 1920)},
      {100000, 0, 1920, AbsoluteMouseCoordinate(1919, 0, 1920)},
      {5, 0, 0, 0},  // no desktop at all
  };
  for (const Case& c : cases)
    EXPECT_EQ(AbsoluteMouseCoordinate(c.pixel, c.origin, c.extent), c.expected) << c.pixel << " on " << c.extent;
}

POINT CursorNow() {
  POINT p{-1, -1};
  GetCursorPos(&p);
  return p;
}

TEST(MouseEventInjector, ThePointerLandsOnThePixelAskedFor) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_GT(width, 0);
  MouseEventInjector injector;
  const POINT points[] = {{0, 0}, {width - 1, height - 1}, {width / 2, height / 2}, {1, height - 2},
                          {width - 2, 1}, {637, 359}, {width / 3, (2 * height) / 3}};
  for (const POINT& p : points) {
    injector.MoveTo(p.x, p.y);
    EXPECT_TRUE(Eventually([&] {
      const POINT now = CursorNow();
      return now.x == p.x && now.y == p.y;
    })) << "asked (" << p.x << "," << p.y << "), at (" << CursorNow().x << "," << CursorNow().y << ")";
  }
}

// A window with a list box of ten rows, at a known place of the screen.
constexpr int kListLeft = 200;
constexpr int kListTop = 120;
constexpr int kListWidth = 300;
constexpr int kListHeight = 400;
constexpr int kRows = 10;


// The centre of a row in desktop pixels.
POINT RowCentre(HWND list, int row) {
  RECT r{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(list, &centre);
  return centre;
}

// The primary monitor, where Wine shows its one display.
class PrimaryScreen : public CapturedScreen {
 public:
  ScreenArea CapturedArea() override {
    return ScreenArea{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
};

// The receiver's touch position (1/8192 of the shown picture) of a desktop pixel.
uint16_t TouchUnits(int pixel, int extent) {
  return static_cast<uint16_t>((static_cast<int64_t>(pixel) * proto::kTouchUnits + extent / 2) / extent);
}

TEST(MouseEventInjector, ATapFromTheReceiverSelectsTheListRowUnderIt) {
  WindowThread window([] { return test::CreateListWindow(kListLeft, kListTop, kListWidth, kListHeight, kRows); });
  HWND list = window.window();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);

  MouseEventInjector injector;
  PrimaryScreen screen;
  uint32_t now = 10'000'000;
  TouchInjector touches(injector, screen, [&] { return now; });
  const ScreenArea area = screen.CapturedArea();
  // Two taps on different rows, well apart in time: each selects its own row.
  for (int row : {3, 8, 1}) {
    const POINT target = RowCentre(list, row);
    const proto::TouchPoint point{proto::kTouchActionContact, TouchUnits(target.x, area.width),
                                  TouchUnits(target.y, area.height)};
    touches.InjectTouch(point);
    now += 80;
    touches.InjectTouch(proto::TouchPoint{proto::kTouchActionRelease, point.x, point.y});
    now += 2'000;
    EXPECT_TRUE(EventuallyWithin(kClickPatience, [&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == row; }))
        << "row " << row << " not selected; selection " << SendMessageW(list, LB_GETCURSEL, 0, 0);
    const POINT at = CursorNow();
    EXPECT_EQ(at.x, target.x);
    EXPECT_EQ(at.y, target.y);
  }
}

}  // namespace
}  // namespace castora
