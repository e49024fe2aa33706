// Capture from real X servers: each test starts its own Xvfb with the layout it needs.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/captured_monitor.h"
#include "capture/converted_frame.h"
#include "capture/x11/x11_display_services.h"
#include "session/touch_injector.h"
#include "session/x11/xtest_injector.h"
#include "capture_test_support.h"
#include "private_xvfb.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

// Fills a rectangle of the root window with an RGB colour and waits until it is done.
void Fill(const std::string& display, int x, int y, int w, int h, unsigned long rgb) {
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
  XSetForeground(d, gc, rgb);
  XFillRectangle(d, DefaultRootWindow(d), gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(d, gc);
  XSync(d, False);
  XCloseDisplay(d);
}

void MovePointer(const std::string& display, int x, int y) {
  ::Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
  XSync(d, False);
  XCloseDisplay(d);
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Whether the pointer arrives at (x, y); the injector's events travel on a connection
// of their own, so the server is asked until it has handled them.
bool PointerArrives(const std::string& display, int x, int y) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  bool there = false;
  for (int i = 0; i < 400 && !there; ++i) {
    Window root, child;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask);
    there = px == x && py == y;
    if (!there) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XCloseDisplay(d);
  return there;
}

uint32_t PixelRgb(const DataPacket& p, int x, int y) {
  const uint8_t* px = p.data + (static_cast<size_t>(y) * p.param1 + x) * 4;
  return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
}

class X11CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SD_Initialize();
    g_settings.extendedScreenRequest = 0;
    g_settings.drawCursorAtStart = 0;
    InstallX11DisplayServices();  // the X11 display named by DISPLAY
  }
  void TearDown() override {
    SD_ReleaseCaptureBackend();
    SD_ReleaseRun();
    SetCapturePlatform(nullptr);
  }
};

TEST_F(X11CaptureTest, TwoMonitorsOnAWideScreenGiveIndexOffsetAndTheDrawnPixels) {
  test::PrivateXvfb x(131, "3200x1080x24", {"+extension", "RANDR", "+extension", "MIT-SHM"});
  ASSERT_TRUE(x.Running());
  const std::string set = "DISPLAY=" + x.Display() + " xrandr ";
  ASSERT_EQ(Shell(set + "--setmonitor left 1920/508x1080/286+0+0 screen"), 0);
  ASSERT_EQ(Shell(set + "--setmonitor right 1280/339x720/190+1920+0 none"), 0);

  // The first monitor takes over the output's own monitor.
  ScreenList list;
  GetScreenList(list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.rects[0], (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_EQ(list.rects[1], (ScreenRect{1920, 0, 3200, 720}));

  Fill(x.Display(), 0, 0, 3200, 1080, 0x202020);
  Fill(x.Display(), 1920 + 10, 20, 30, 40, 0x3060C0);  // on the right monitor
  g_settings.extendedScreenRequest = 1;
  const ScreenSize size = SD_PreInit_SampleDesktop(30);
  EXPECT_EQ(SD_ScreenIndex(), 1);
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 720);
  EXPECT_EQ(SD_CapturedMonitorNow(), (ScreenRect{1920, 0, 3200, 720}));

  ASSERT_TRUE(SD_SelectCaptureBackend());
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFast);
  DataPacket frame;
  ASSERT_EQ(SD_CaptureFrame(&frame), 1);
  EXPECT_EQ(frame.param1, 1280);
  EXPECT_EQ(frame.param2, 720);
  EXPECT_EQ(frame.length, 1280u * 720u * 4u);
  EXPECT_EQ(PixelRgb(frame, 10, 20), 0x3060C0u);
  EXPECT_EQ(PixelRgb(frame, 39, 59), 0x3060C0u);
  EXPECT_EQ(PixelRgb(frame, 40, 59), 0x202020u);
  EXPECT_EQ(PixelRgb(frame, 9, 20), 0x202020u);
  EXPECT_EQ(PixelRgb(frame, 1279, 719), 0x202020u);

  // An unchanged screen still gives a frame, the same one.
  DataPacket again;
  ASSERT_EQ(SD_CaptureFrame(&again), 1);
  EXPECT_EQ(std::memcmp(frame.data, again.data, frame.length), 0);
}

// The shared-memory back end knows from the server's damage reports when the captured
// monitor is as in its last frame: drawing on the other monitor leaves it unchanged,
// drawing on it or moving the pointer drawn into it does not.
TEST_F(X11CaptureTest, DamageReportsTellAnUnchangedMonitorFromAChangedOne) {
  test::PrivateXvfb x(139, "3200x1080x24", {"+extension", "RANDR", "+extension", "MIT-SHM"});
  ASSERT_TRUE(x.Running());
  const std::string set = "DISPLAY=" + x.Display() + " xrandr ";
  ASSERT_EQ(Shell(set + "--setmonitor left 1920/508x1080/286+0+0 screen"), 0);
  ASSERT_EQ(Shell(set + "--setmonitor right 1280/339x720/190+1920+0 none"), 0);
  MovePointer(x.Display(), 100, 100);
  g_settings.extendedScreenRequest = 1;
  g_settings.drawCursorAtStart = 1;
  SD_PreInit_SampleDesktop(30);
  ASSERT_EQ(SD_ScreenIndex(), 1);
  ASSERT_TRUE(SD_SelectCaptureBackend());
  ASSERT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFast);

  EXPECT_FALSE(SD_ScreenUnchanged());  // nothing delivered yet
  DataPacket frame;
  ASSERT_EQ(SD_CaptureFrame(&frame), 1);
  EXPECT_TRUE(SD_ScreenUnchanged());
  EXPECT_TRUE(SD_ScreenUnchanged());

  struct Case {
    const char* what;
    int x, y;
    bool changes;
  } cases[] = {
      {"drawn on the other monitor", 100, 100, false},
      {"drawn on the captured monitor", 1920 + 500, 300, true},
      {"drawn below the captured monitor", 1920 + 500, 900, false},
  };
  for (const Case& c : cases) {
    Fill(x.Display(), c.x, c.y, 20, 20, 0x10C030);
    EXPECT_EQ(SD_ScreenUnchanged(), !c.changes) << c.what;
    if (c.changes) {
      ASSERT_EQ(SD_CaptureFrame(&frame), 1);
    }
    EXPECT_TRUE(SD_ScreenUnchanged()) << c.what << ": reported once";
  }

  MovePointer(x.Display(), 100, 200);  // wherever it goes, a moved pointer counts as a change
  EXPECT_FALSE(SD_ScreenUnchanged()) << "the pointer moved";
  ASSERT_EQ(SD_CaptureFrame(&frame), 1);
  EXPECT_TRUE(SD_ScreenUnchanged());
}

TEST_F(X11CaptureTest, TouchesLandOnTheCapturedMonitorAsItIsWhenTheyArrive) {
  test::PrivateXvfb x(137, "3200x1080x24", {"+extension", "RANDR"});
  ASSERT_TRUE(x.Running());
  const std::string set = "DISPLAY=" + x.Display() + " xrandr ";
  ASSERT_EQ(Shell(set + "--setmonitor left 1920/508x1080/286+0+0 screen"), 0);
  ASSERT_EQ(Shell(set + "--setmonitor right 1280/339x720/190+1920+0 none"), 0);
  g_settings.extendedScreenRequest = 1;
  SD_PreInit_SampleDesktop(30);
  ASSERT_EQ(SD_ScreenIndex(), 1);

  auto injector = XTestInjector::Create(x.Display().c_str());
  ASSERT_NE(injector, nullptr);
  CapturedMonitor monitor;
  TouchInjector touch(*injector, monitor);
  touch.InjectTouch({proto::kTouchActionRelease, 4096, 4096});  // a tap in the centre
  EXPECT_TRUE(PointerArrives(x.Display(), 1920 + 640, 360));

  // The right monitor changes while sharing: the next touch follows it.
  ASSERT_EQ(Shell(set + "--delmonitor right"), 0);
  ASSERT_EQ(Shell(set + "--setmonitor right 1000/265x600/159+2100+300 none"), 0);
  touch.InjectTouch({proto::kTouchActionRelease, 8191, 8191});  // the bottom-right corner
  EXPECT_TRUE(PointerArrives(x.Display(), 2100 + 999, 300 + 599));
}

TEST_F(X11CaptureTest, WithoutMitShmTheFallbackCapturesTheSamePixels) {
  test::PrivateXvfb x(132, "640x480x24", {"-extension", "MIT-SHM"});
  ASSERT_TRUE(x.Running());
  Fill(x.Display(), 0, 0, 640, 480, 0x000000);
  Fill(x.Display(), 100, 100, 8, 8, 0xFF8000);
  SD_PreInit_SampleDesktop(30);
  ASSERT_TRUE(SD_SelectCaptureBackend());
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFallback);
  DataPacket frame;
  ASSERT_EQ(SD_CaptureFrame(&frame), 1);
  EXPECT_EQ(frame.length, 640u * 480u * 4u);
  EXPECT_EQ(PixelRgb(frame, 100, 100), 0xFF8000u);
  EXPECT_EQ(PixelRgb(frame, 107, 107), 0xFF8000u);
  EXPECT_EQ(PixelRgb(frame, 108, 108), 0x000000u);
}

// One frame through the capture thread of a run that converts where it captures.
std::vector<uint8_t> FrameFromCaptureThread(ScreenSize encodeSize, ScaledConversion choice, DataPacket& copy) {
  DataPacketQueue frames(4);
  SD_BindFrameQueue(&frames);
  SD_ConvertFramesTo(encodeSize, choice);
  SD_Start_SampleDesktop();
  DataPacket* frame = nullptr;
  frames.BeginRead(&frame);
  std::vector<uint8_t> bytes;
  if (frame) {
    bytes.assign(frame->data, frame->data + frame->length);
    copy.param1 = frame->param1;
    copy.param2 = frame->param2;
    copy.length = frame->length;
    frames.EndRead();
  }
  SD_Stop_SampleDesktop();
  SD_BindFrameQueue(nullptr);
  return bytes;
}

// The shared-memory back end converts the picture it holds straight into the encoder's
// picture: the same bytes the encoder thread makes of the raw frame, unscaled and
// scaled. A run with libswscale's road gets raw frames, as the encoder thread converts.
TEST_F(X11CaptureTest, FramesConvertedAtCaptureAreTheEncoderPictureOfTheRawFrame) {
  test::PrivateXvfb x(138, "1280x720x24", {"+extension", "MIT-SHM"});
  ASSERT_TRUE(x.Running());
  Fill(x.Display(), 0, 0, 1280, 720, 0x204060);
  for (int k = 0; k < 24; ++k) Fill(x.Display(), 37 * k, 23 * k, 5 + 3 * k, 41 - k, 0x0F1F2Fu * (k + 1));
  struct Case {
    ScreenSize encode;
    ScaledConversion choice;
    bool converted;
  } cases[] = {
      {{1280, 720}, ScaledConversion::kOwnCubic, true},
      {{858, 480}, ScaledConversion::kOwnCubic, true},
      {{640, 360}, ScaledConversion::kLibswscaleBicubic, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encode.width);
    SD_PreInit_SampleDesktop(30);
    ASSERT_TRUE(SD_SelectCaptureBackend());
    ASSERT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kFast);
    DataPacket raw;
    ASSERT_EQ(SD_CaptureFrame(&raw), 1);
    SD_ReleaseCaptureBackend();
    ASSERT_EQ(raw.length, 1280u * 720u * 4u);

    DataPacket sizes;
    const std::vector<uint8_t> bytes = FrameFromCaptureThread(c.encode, c.choice, sizes);
    if (!c.converted) {
      EXPECT_EQ(sizes.length, raw.length);
      EXPECT_TRUE(bytes == std::vector<uint8_t>(raw.data, raw.data + raw.length));
      continue;
    }
    ASSERT_EQ(sizes.param1, c.encode.width);
    ASSERT_EQ(sizes.param2, c.encode.height);
    ASSERT_EQ(sizes.length, ConvertedFrameBytes(c.encode.width, c.encode.height));
    PictureConverter encoderSide;
    ASSERT_TRUE(encoderSide.Prepare(1280, 720, c.encode.width, c.encode.height));
    std::vector<uint8_t> expected(sizes.length);
    DataPacket view;
    view.data = expected.data();
    view.param1 = c.encode.width;
    view.param2 = c.encode.height;
    I420Picture picture = ConvertedFramePicture(view);
    ASSERT_TRUE(encoderSide.Convert(raw.data, picture));
    EXPECT_TRUE(bytes == expected);
  }
}

TEST_F(X11CaptureTest, WithoutRandrTheRootWindowIsTheOneScreen) {
  test::PrivateXvfb x(133, "1024x600x24", {"-extension", "RANDR"});
  ASSERT_TRUE(x.Running());
  ScreenList list;
  GetScreenList(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.rects[0], (ScreenRect{0, 0, 1024, 600}));
}

TEST_F(X11CaptureTest, PointerIsDrawnOnlyWithTheDrawCursorFlag) {
  test::PrivateXvfb x(134, "640x480x24");
  ASSERT_TRUE(x.Running());
  Fill(x.Display(), 0, 0, 640, 480, 0x00FF00);
  MovePointer(x.Display(), 200, 150);
  auto changedPixels = [&](int drawCursor, int left, int top, int right, int bottom) {
    g_settings.drawCursorAtStart = drawCursor;
    SD_PreInit_SampleDesktop(30);
    EXPECT_EQ(SD_DrawCursor(), drawCursor != 0);
    EXPECT_TRUE(SD_SelectCaptureBackend());
    DataPacket frame;
    EXPECT_EQ(SD_CaptureFrame(&frame), 1);
    int changed = 0;
    for (int y = top; y < bottom; ++y)
      for (int xx = left; xx < right; ++xx) changed += PixelRgb(frame, xx, y) != 0x00FF00u;
    SD_ReleaseCaptureBackend();
    SD_ReleaseRun();
    return changed;
  };
  EXPECT_EQ(changedPixels(0, 180, 130, 220, 170), 0);
  EXPECT_GT(changedPixels(1, 180, 130, 220, 170), 10);
  // Partly outside the screen: the part inside is drawn, the rest clipped (the
  // sanitizer build catches any write outside the frame).
  MovePointer(x.Display(), 639, 479);
  EXPECT_GT(changedPixels(1, 620, 460, 640, 480), 0);
}

TEST_F(X11CaptureTest, LostServerFailsTheCaptureWithoutEndingTheProcess) {
  test::PrivateXvfb x(135, "320x240x24");
  ASSERT_TRUE(x.Running());
  SD_PreInit_SampleDesktop(30);
  ASSERT_TRUE(SD_SelectCaptureBackend());
  DataPacket frame;
  ASSERT_EQ(SD_CaptureFrame(&frame), 1);
  x.Kill();
  EXPECT_EQ(SD_CaptureFrame(&frame), 0);
  SD_ReleaseCaptureBackend();
  EXPECT_FALSE(SD_SelectCaptureBackend());  // retried on every tick, nothing to select
  EXPECT_EQ(SD_CaptureFrame(&frame), 0);
}

TEST_F(X11CaptureTest, ShrunkScreenFailsOverInsteadOfReadingOutside) {
  test::PrivateXvfb x(136, "1280x720x24");
  ASSERT_TRUE(x.Running());
  SD_PreInit_SampleDesktop(30);
  ASSERT_TRUE(SD_SelectCaptureBackend());
  DataPacket frame;
  ASSERT_EQ(SD_CaptureFrame(&frame), 1);
  // Xvfb shrinks its frame buffer and then refuses the output's mode (exit code 1).
  Shell("DISPLAY=" + x.Display() + " xrandr --fb 640x480 >/dev/null 2>&1");
  EXPECT_EQ(SD_CaptureFrame(&frame), 0);
  SD_ReleaseCaptureBackend();
  EXPECT_FALSE(SD_SelectCaptureBackend());  // the old rectangle no longer fits
}

}  // namespace
}  // namespace castora
