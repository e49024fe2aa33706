// The capture thread's choice between the fast and the fallback back end and its
// handling of each capture result, through a scripted platform (no display).
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture_test_support.h"
#include "platform/trace.h"
#include "scripted_capture.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

using test::BackendScript;
using test::ScriptedCapturePlatform;

class BackendChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SD_Initialize();
    g_settings.extendedScreenRequest = 0;
    g_settings.drawCursorAtStart = 0;
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      traces_ += line;
    });
  }
  void TearDown() override {
    SD_Stop_SampleDesktop();
    SD_ReleaseCaptureBackend();
    SD_BindFrameQueue(nullptr);
    SD_ReleaseRun();
    SetCapturePlatform(nullptr);
    SetTraceSink({});
  }
  std::shared_ptr<ScriptedCapturePlatform> Install() {
    auto platform = std::make_shared<ScriptedCapturePlatform>();
    SetCapturePlatform(platform);
    return platform;
  }
  bool Traced(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    return traces_.find(text) != std::string::npos;
  }

  std::mutex mutex_;
  std::string traces_;
};

TEST_F(BackendChoiceTest, FastFirstThenFallbackThenNone) {
  const BackendScript works{};
  const BackendScript refuses{true, false, {}, kCaptureFrame};
  const BackendScript missing{false, true, {}, kCaptureFrame};
  struct Case {
    const char* what;
    BackendScript fast, fallback;
    bool selected;
    ActiveCaptureBackend active;
    const char* traced;
    int fallbacksMade;
  } cases[] = {
      {"fast sets up", works, works, true, ActiveCaptureBackend::kFast, "Scripted fast\n", 0},
      {"fast refuses", refuses, works, true, ActiveCaptureBackend::kFallback, "Scripted fallback\n", 1},
      {"no fast one", missing, works, true, ActiveCaptureBackend::kFallback, "Scripted fallback\n", 1},
      {"both refuse", refuses, refuses, false, ActiveCaptureBackend::kNone, nullptr, 1},
      {"fast refuses, no fallback", refuses, missing, false, ActiveCaptureBackend::kNone, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto platform = Install();
    platform->ScriptFast({c.fast});
    platform->ScriptFallback({c.fallback});
    SD_PreInit_SampleDesktop(30);
    EXPECT_EQ(SD_SelectCaptureBackend(), c.selected);
    EXPECT_EQ(SD_ActiveBackend(), c.active);
    if (c.traced) {
      EXPECT_TRUE(Traced(c.traced));
    }
    EXPECT_EQ(platform->Fallback().made, c.fallbacksMade);
    // A refused back end is dropped without Release (it never set up).
    EXPECT_EQ(platform->Fast().released, 0);
    EXPECT_EQ(platform->Fast().destroyed, c.active == ActiveCaptureBackend::kFast ? 0 : platform->Fast().made);
    DataPacket packet;
    EXPECT_EQ(SD_CaptureFrame(&packet), c.selected ? kCaptureFrame : kCaptureFailed);
    SD_ReleaseCaptureBackend();
    EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kNone);
    const int releasedAll = platform->Fast().released + platform->Fallback().released;
    EXPECT_EQ(releasedAll, c.selected ? 1 : 0);
    SD_ReleaseRun();
  }
}

// 1 commits the frame, 2 skips the tick and keeps the back end, 0 releases it and
// selects again (fast first); here the second fast one refuses, so the fallback takes over.
TEST_F(BackendChoiceTest, CaptureThreadCommitsSkipsAndReselects) {
  auto platform = Install();
  platform->ScriptFast({BackendScript{true, true, {kCaptureFrame, kCaptureSkip, kCaptureFrame, kCaptureFailed}},
                        BackendScript{true, false, {}, kCaptureFrame}});
  platform->ScriptFallback({BackendScript{}});
  SD_PreInit_SampleDesktop(200);
  DataPacketQueue frames(8);
  SD_BindFrameQueue(&frames);
  SD_Start_SampleDesktop();
  const auto packets = test::ReadPackets(frames, 4);
  ASSERT_EQ(packets.size(), 4u);
  for (const auto& p : packets) EXPECT_EQ(p.bytes.size(), 16u * 8u * 4u);
  SD_Stop_SampleDesktop();
  SD_BindFrameQueue(nullptr);  // the queue ends with this test

  const test::BackendCounts fast = platform->Fast();
  EXPECT_EQ(fast.made, 2);
  EXPECT_EQ(fast.initialized, 2);
  EXPECT_EQ(fast.captures, 4);  // frame, skip, frame, failed
  EXPECT_EQ(fast.released, 1);  // after the failure only; the skip kept it
  EXPECT_EQ(fast.destroyed, 2);
  const test::BackendCounts fallback = platform->Fallback();
  EXPECT_EQ(fallback.made, 1);
  EXPECT_GE(fallback.captures, 2);
  EXPECT_EQ(fallback.released, 1);  // by the thread's end
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kNone);
}

// A fast back end the system refuses only for now (another desktop has the screen) is
// tried again while the fallback captures, and takes over once it sets up; one refused
// for good is not tried again.
TEST_F(BackendChoiceTest, AFastBackEndRefusedForNowIsRetriedWhileTheFallbackCaptures) {
  BackendScript refusedForNow{true, false, {}, kCaptureFrame};
  refusedForNow.refusedForNow = true;
  BackendScript endsRefused{true, true, {kCaptureFrame, kCaptureFailed}};
  endsRefused.refusedForNow = true;
  struct Case {
    const char* what;
    std::vector<BackendScript> fast;
    int fastMade;  // by the time the fallback has made 3 × the retry period of frames
    ActiveCaptureBackend active;
  };
  const Case cases[] = {
      {"refused at the start, then allowed", {refusedForNow, refusedForNow, BackendScript{}}, 3,
       ActiveCaptureBackend::kFast},
      {"refused after a failed capture, then allowed", {endsRefused, refusedForNow, BackendScript{}}, 3,
       ActiveCaptureBackend::kFast},
      {"refused for good", {BackendScript{true, false, {}, kCaptureFrame}}, 1, ActiveCaptureBackend::kFallback},
  };
  constexpr uint32_t kFrameRate = 50;  // retries once every 50 ticks
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto platform = Install();
    platform->ScriptFast(c.fast);
    platform->ScriptFallback({BackendScript{}});
    SD_PreInit_SampleDesktop(kFrameRate);
    DataPacketQueue frames(8);
    SD_BindFrameQueue(&frames);
    SD_Start_SampleDesktop();
    // Long enough on the fallback for two retries and the frames after them.
    const auto packets = test::ReadPackets(frames, 3 * kFrameRate);
    ASSERT_EQ(packets.size(), 3u * kFrameRate);
    EXPECT_EQ(SD_ActiveBackend(), c.active);
    SD_Stop_SampleDesktop();
    SD_BindFrameQueue(nullptr);
    EXPECT_EQ(platform->Fast().made, c.fastMade);
    EXPECT_EQ(platform->Fallback().made, 1);
    EXPECT_EQ(platform->Fallback().released, 1);
    SD_ReleaseRun();
  }
}

// Without an installed platform nothing is captured, and the trace says why.
TEST_F(BackendChoiceTest, NoPlatformInstalledCapturesNothing) {
  SetCapturePlatform(nullptr);
  EXPECT_FALSE(HasCapturePlatform());
  const ScreenSize size = SD_PreInit_SampleDesktop(30);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  EXPECT_TRUE(Traced("No capture platform installed\n"));
  EXPECT_FALSE(SD_SelectCaptureBackend());
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kNone);
  DataPacket packet;
  EXPECT_EQ(SD_CaptureFrame(&packet), kCaptureFailed);
}

}  // namespace
}  // namespace castora
