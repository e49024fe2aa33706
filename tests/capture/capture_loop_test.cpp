#include "capture/capture_loop.h"
#include "capture/captured_monitor.h"

#include <gtest/gtest.h>

#include <memory>

#include "capture/encode_size.h"
#include "capture/frame_timer.h"
#include "capture/pattern_capture.h"
#include "capture/test_pattern.h"
#include "capture_test_support.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

class CaptureLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SD_Initialize();
    g_settings.extendedScreenRequest = 0;
    g_settings.drawCursorAtStart = 0;
  }
  void TearDown() override {
    SD_Stop_SampleDesktop();
    SD_ReleaseRun();
    SetCapturePlatform(nullptr);
  }
  std::shared_ptr<PatternCapturePlatform> Install(std::vector<ScreenRect> monitors,
                                                  ScreenRect desktop = ScreenRect{0, 0, 800, 600}) {
    auto platform = std::make_shared<PatternCapturePlatform>(std::move(monitors), desktop);
    SetCapturePlatform(platform);
    return platform;
  }
};

TEST(FramePeriod, WholeMillisecondsAndNoDivisionByZero) {
  struct Case {
    uint32_t rate, period;
  } cases[] = {{60, 16}, {30, 33}, {20, 50}, {7, 142}, {1, 1000}, {0, 1000}, {1000, 1}, {5000, 1}};
  for (const Case& c : cases) EXPECT_EQ(FramePeriodMs(c.rate), c.period) << c.rate;
}

TEST(FramePeriod, FirstTickAtOnceAndMissedTicksMerged) {
  FrameTimer slow;
  ASSERT_TRUE(slow.Start(2000));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(slow.Wait(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  FrameTimer timer;
  ASSERT_TRUE(timer.Start(20));
  EXPECT_EQ(timer.Wait(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(75));
  EXPECT_GE(timer.Wait(), 3u);  // three periods passed: one wait returns them together
}

TEST_F(CaptureLoopTest, ScreenIndexFollowsTheExtendedScreenFlag) {
  const ScreenRect left{0, 0, 1920, 1080};
  const ScreenRect right{1920, 0, 3286, 768};
  const ScreenRect leftOfOrigin{-1366, 312, 0, 1080};
  struct Case {
    std::vector<ScreenRect> monitors;
    int extended;
    int index;
    ScreenRect rect;
  } cases[] = {
      {{left, right}, 1, 1, right},  // extended: the second screen
      {{left, right}, 0, 0, left},
      {{right, left}, 1, 1, left},   // the display's order counts, not the position
      {{right, left}, 0, 0, right},  // the first monitor need not sit at the origin
      {{leftOfOrigin, left}, 0, 0, leftOfOrigin},
      {{left}, 1, 0, left},          // one screen: entry 0 whatever the flag
  };
  for (const Case& c : cases) {
    Install(c.monitors);
    g_settings.extendedScreenRequest = c.extended;
    const ScreenSize size = SD_PreInit_SampleDesktop(30);
    EXPECT_EQ(SD_ScreenIndex(), c.index);
    EXPECT_EQ(SD_CapturedRect(), c.rect);
    EXPECT_EQ(size.width, c.rect.Width());
    EXPECT_EQ(size.height, c.rect.Height());
    // Touches and cursor reports are placed on the captured monitor, where it is.
    EXPECT_EQ(SD_CapturedMonitorNow(), c.rect);
    SD_ReleaseRun();
  }
}

TEST_F(CaptureLoopTest, CapturedMonitorIsReadFromTheDisplayAsItIsNow) {
  Install({ScreenRect{0, 0, 1920, 1080}, ScreenRect{1920, 0, 3200, 720}});
  g_settings.extendedScreenRequest = 1;
  SD_PreInit_SampleDesktop(30);
  // The second monitor changes its mode while sharing.
  Install({ScreenRect{0, 0, 1920, 1080}, ScreenRect{1920, 0, 3840, 1080}});
  EXPECT_EQ(SD_CapturedMonitorNow(), (ScreenRect{1920, 0, 3840, 1080}));
  // It is unplugged: the first monitor.
  Install({ScreenRect{0, 0, 1920, 1080}});
  EXPECT_EQ(SD_CapturedMonitorNow(), (ScreenRect{0, 0, 1920, 1080}));
  // The display reports no monitors: the desktop.
  Install({}, ScreenRect{0, 0, 1024, 768});
  EXPECT_EQ(SD_CapturedMonitorNow(), (ScreenRect{0, 0, 1024, 768}));
  SD_ReleaseRun();
}

TEST_F(CaptureLoopTest, NoMonitorsGiveTheDesktopRectangle) {
  Install({}, ScreenRect{0, 0, 1024, 768});
  ScreenList list;
  GetScreenList(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.rects[0], (ScreenRect{0, 0, 1024, 768}));
}

TEST_F(CaptureLoopTest, StableCounterSettlesAfter124CaptureTicks) {
  Install({ScreenRect{0, 0, 64, 32}});
  EXPECT_TRUE(SD_GetStableStatus());  // 0: not counting
  SD_PreInit_SampleDesktop(30);
  ASSERT_TRUE(SD_SelectCaptureBackend());
  DataPacket packet;
  EXPECT_FALSE(SD_GetStableStatus());
  for (int tick = 0; tick < 100; ++tick) SD_CaptureFrame(&packet);
  EXPECT_FALSE(SD_GetStableStatus());  // a display change now is the program's own
  for (int tick = 0; tick < 24; ++tick) SD_CaptureFrame(&packet);
  EXPECT_TRUE(SD_GetStableStatus());
  EXPECT_EQ(SD_StableCounter(), kStableSettled);
  SD_CaptureFrame(&packet);
  EXPECT_EQ(SD_StableCounter(), kStableSettled);
  SD_MarkOwnDisplayChange();
  EXPECT_FALSE(SD_GetStableStatus());
  SD_ReleaseCaptureBackend();
}

TEST_F(CaptureLoopTest, CaptureThreadDeliversTheFramesAndStopsWhileTheQueueIsFull) {
  Install({ScreenRect{0, 0, 64, 32}});
  SD_PreInit_SampleDesktop(0);  // a frame rate of 0 must not stop the thread from pacing
  SD_PreInit_SampleDesktop(200);
  DataPacketQueue frames(4);
  SD_BindFrameQueue(&frames);
  SD_Start_SampleDesktop();
  const auto packets = test::ReadPackets(frames, 2);
  ASSERT_EQ(packets.size(), 2u);
  TestPatternGenerator pattern(64, 32);
  std::vector<uint8_t> expected(64 * 32 * 4);
  pattern.Render(0, expected.data());
  EXPECT_EQ(packets[0].bytes, expected);
  pattern.Render(1, expected.data());
  EXPECT_EQ(packets[1].bytes, expected);
  // Nobody reads now: the queue fills and the capture thread blocks in it; stop
  // must still end it.
  while (frames.FilledCount() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SD_Stop_SampleDesktop();
  SD_BindFrameQueue(nullptr);  // the queue ends with this test
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kNone);
}

TEST(EncodeSize, ByResolutionCodeWidthAndHeightIndependently) {
  struct Case {
    int w, h, code, ew, eh;
  } cases[] = {
      {1366, 768, 0, 1366, 768}, {1366, 768, 4, 1280, 720}, {1366, 768, 1, 352, 240},
      {2560, 1440, 0, 1920, 1080}, {1920, 1200, 0, 1920, 1080}, {1920, 1080, 2, 480, 360},
      {1920, 1080, 3, 858, 480}, {1920, 1080, 5, 1920, 1080}, {800, 1200, 4, 800, 720},
  };
  for (const Case& c : cases) {
    const ScreenSize s = EncodeSizeFor(c.w, c.h, c.code);
    EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h << " code " << c.code;
    EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h << " code " << c.code;
  }
}

}  // namespace
}  // namespace castora
