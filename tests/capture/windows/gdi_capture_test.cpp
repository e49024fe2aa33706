// GDI capture under Wine: windows of known colours on the private X display are found in
// the captured frame at their places, for the whole screen and for rectangles that do
// not start at the desktop's origin.
#include "capture/win/gdi_backend.h"

#include "capture/converted_frame.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <chrono>
#include <vector>

#include "platform/perf_clock.h"
#include "tests/support/eventually.h"
#include "tests/support/win/window_thread.h"

namespace castora {
namespace {

// A busy machine may take a while to show a new window or cursor.
constexpr std::chrono::milliseconds kWindowPatience{15000};

using test::CreateSolidWindow;
using test::WindowThread;

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

Bgr PixelAt(const DataPacket& packet, int x, int y) {
  const uint8_t* p = packet.data + (static_cast<size_t>(y) * packet.param1 + x) * 4;
  return Bgr{p[0], p[1], p[2]};
}

struct ColouredWindow {
  RECT rect;       // desktop pixels
  COLORREF colour; // 0x00BBGGRR
  Bgr Expected() const {
    return Bgr{GetBValue(colour), GetGValue(colour), GetRValue(colour)};
  }
};

// Four windows with colours that differ in every channel, one of them touching the
// desktop's top left corner.
const ColouredWindow kWindows[] = {
    {{0, 0, 120, 90}, RGB(0xE0, 0x10, 0x30)},
    {{300, 40, 460, 200}, RGB(0x20, 0xC8, 0x50)},
    {{520, 300, 700, 420}, RGB(0x18, 0x28, 0xF0)},
    {{900, 500, 1100, 700}, RGB(0xF8, 0xF0, 0x08)},
};

class GdiCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    for (const ColouredWindow& w : kWindows) {
      windows_.push_back(std::make_unique<WindowThread>([w] {
        return CreateSolidWindow(w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top,
                                 w.colour);
      }));
      ASSERT_NE(windows_.back()->window(), nullptr);
    }
    clock_.Start();
  }

  // Captures the rectangle until the windows have been drawn (the X server shows them a
  // little after they were made); false when they never appear.
  bool CaptureShowingWindows(GdiBackend& backend, const ScreenRect& rect, DataPacket& packet) {
    return test::EventuallyWithin(kWindowPatience, [&] {
      if (backend.Capture(packet) != kCaptureFrame) return false;
      for (const ColouredWindow& w : kWindows) {
        const int x = (w.rect.left + w.rect.right) / 2 - rect.left;
        const int y = (w.rect.top + w.rect.bottom) / 2 - rect.top;
        if (x < 0 || y < 0 || x >= rect.Width() || y >= rect.Height()) continue;
        if (!(PixelAt(packet, x, y) == w.Expected())) return false;
      }
      return true;
    });
  }

  std::vector<std::unique_ptr<WindowThread>> windows_;
  PerfClock clock_;
};

TEST_F(GdiCapture, WindowsOfKnownColoursAreFoundAtTheirPlaces) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  // The whole screen, a rectangle inside it that starts off the origin, and one whose
  // origin lies inside a window.
  const ScreenRect rects[] = {{0, 0, width, height}, {250, 20, 250 + 640, 20 + 480}, {60, 45, 1000, 600}};
  for (const ScreenRect& rect : rects) {
    SCOPED_TRACE(::testing::Message() << "rect " << rect.left << "," << rect.top << " " << rect.Width() << "x"
                                      << rect.Height());
    CaptureContext context;
    context.rect = rect;
    context.videoClock = &clock_;
    GdiBackend backend(context);
    ASSERT_TRUE(backend.Initialize());
    DataPacket packet;
    ASSERT_TRUE(CaptureShowingWindows(backend, rect, packet));
    EXPECT_EQ(packet.param1, rect.Width());
    EXPECT_EQ(packet.param2, rect.Height());
    EXPECT_EQ(packet.length, static_cast<uint32_t>(rect.Width()) * rect.Height() * 4);
    // Every pixel inside each window (its edges included) has the window's colour, and
    // the pixels just outside its visible edges do not.
    for (const ColouredWindow& w : kWindows) {
      const int left = std::max<int>(w.rect.left, rect.left) - rect.left;
      const int top = std::max<int>(w.rect.top, rect.top) - rect.top;
      const int right = std::min<int>(w.rect.right, rect.right) - rect.left;
      const int bottom = std::min<int>(w.rect.bottom, rect.bottom) - rect.top;
      if (left >= right || top >= bottom) continue;
      int wrong = 0;
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) wrong += PixelAt(packet, x, y) == w.Expected() ? 0 : 1;
      EXPECT_EQ(wrong, 0) << "window at " << w.rect.left << "," << w.rect.top;
      if (right < rect.Width()) {
        EXPECT_FALSE(PixelAt(packet, right, (top + bottom) / 2) == w.Expected());
      }
      if (bottom < rect.Height()) {
        EXPECT_FALSE(PixelAt(packet, (left + right) / 2, bottom) == w.Expected());
      }
    }
    backend.Release();
  }
}

TEST_F(GdiCapture, WhereTheRunConvertsAtCaptureTheFrameIsTheRawPictureConverted) {
  const ScreenRect rect{250, 20, 250 + 640, 20 + 480};
  CaptureSideConversion conversion;
  ASSERT_TRUE(conversion.Prepare(rect.Width(), rect.Height(), 480, 360, ScaledConversion::kOwnCubic));
  CaptureContext raw;
  raw.rect = rect;
  raw.videoClock = &clock_;
  CaptureContext converting = raw;
  converting.conversion = &conversion;
  GdiBackend rawBackend(raw), convertingBackend(converting);
  ASSERT_TRUE(rawBackend.Initialize());
  ASSERT_TRUE(convertingBackend.Initialize());
  DataPacket rawPacket;
  ASSERT_TRUE(CaptureShowingWindows(rawBackend, rect, rawPacket));
  // The screen stands still: a converted capture equals the conversion of a raw one
  // taken right after it (tried again should anything else have drawn in between).
  bool same = false;
  DataPacket converted, expected;
  for (int attempt = 0; attempt < 5 && !same; ++attempt) {
    ASSERT_EQ(convertingBackend.Capture(converted), kCaptureFrame);
    ASSERT_EQ(rawBackend.Capture(rawPacket), kCaptureFrame);
    ASSERT_TRUE(conversion.ConvertInto(rawPacket.data, expected));
    ASSERT_TRUE(HoldsConvertedFrame(converted, 480, 360));
    same = converted.length == expected.length && std::memcmp(converted.data, expected.data, expected.length) == 0;
  }
  EXPECT_TRUE(same);
  EXPECT_FALSE(HoldsConvertedFrame(rawPacket, 480, 360));
  EXPECT_EQ(rawPacket.length, static_cast<uint32_t>(rect.Width()) * rect.Height() * 4);
}

TEST_F(GdiCapture, ReleasedBackendCapturesNothingAndCanBeSetUpAgain) {
  CaptureContext context;
  context.rect = ScreenRect{0, 0, 320, 240};
  GdiBackend backend(context);
  ASSERT_TRUE(backend.Initialize());
  DataPacket packet;
  EXPECT_EQ(backend.Capture(packet), kCaptureFrame);
  backend.Release();
  EXPECT_EQ(backend.Capture(packet), kCaptureFailed);
  ASSERT_TRUE(backend.Initialize());
  EXPECT_EQ(backend.Capture(packet), kCaptureFrame);
}

TEST(GdiCaptureSetUp, AnEmptyRectangleIsRefused) {
  const ScreenRect rects[] = {{0, 0, 0, 0}, {100, 100, 100, 200}, {100, 100, 50, 200}};
  for (const ScreenRect& rect : rects) {
    CaptureContext context;
    context.rect = rect;
    GdiBackend backend(context);
    EXPECT_FALSE(backend.Initialize());
  }
}

}  // namespace
}  // namespace castora
