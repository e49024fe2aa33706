// A whole mirroring run against the receiver emulator over loopback: the session
// negotiates frame rate and resolution, the run captures a synthetic 1920x1080 screen,
// encodes it and the session streams it; the emulator decodes what arrives.
#include <memory>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/capture_process_state.h"
#include "capture/encoder_front_end.h"
#include "capture/mirroring_run.h"
#include "capture/pattern_capture.h"
#include "shell/settings_values.h"
#include "tests/session/session_fixture.h"

namespace castora::testing {
namespace {

class MirroringRun : public SessionFixture {
 protected:
  void SetUp() override {
    SetCapturePlatform(std::make_shared<PatternCapturePlatform>(std::vector<ScreenRect>{ScreenRect{0, 0, 1920, 1080}}));
    g_settings.encoderKind = kEncoderX264;
    g_settings.extendedScreenRequest = 0;
  }
  void TearDown() override {
    MDS_Stop_Transmitting();
    if (sender) sender->SetAVStreamPointer(nullptr, nullptr);
    MDS_Release_Queues();
    SessionFixture::TearDown();
    SetCapturePlatform(nullptr);
  }
  // A receiver asking 1280x720 at 20 fps, connected and sharing after the Mirror button.
  void ShareWithA720pReceiver() {
    emu::Behaviour behaviour;
    behaviour.sendFrameRate = 20;
    behaviour.sendResolutionCode = 4;  // 1280x720
    StartEmulator(behaviour);
    Connect(PasswordMode::kPin6);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
    // The Mirror button only counts once the receiver has accepted this sender.
    for (int i = 0; i < 500 && sender->MirrorStateNow() != STATUS_WAIT_SENDING; ++i)
      std::this_thread::sleep_for(10ms);
    sender->SetUiSharingCommand(SharingCommand::kToggle);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
  }
};

TEST_F(MirroringRun, StreamsDecodableVideoAtTheNegotiatedRateAndSize) {
  ASSERT_NO_FATAL_FAILURE(ShareWithA720pReceiver());
  ASSERT_EQ(sender->FrameRate(), 20);
  ASSERT_EQ(sender->ResolutionCode(), 4);

  // What the main dialog does on notification 3.
  const ScreenSize screen =
      MDS_Initialize_Transmitting(false, sender->FrameRate(), sender->BitRate(), sender->ResolutionCode());
  EXPECT_EQ(screen.width, 1920);  // the screen's size, not the encode size
  EXPECT_EQ(screen.height, 1080);
  EXPECT_EQ(MDS_VideoPathIndicator(), 2);
  sender->SetAVStreamPointer(MDS_Mp3Queue(), MDS_NalQueue(), screen.width, screen.height);
  sender->RequestSyncScreenWH(screen.width, screen.height);

  ASSERT_TRUE(emulator->WaitVideoFrames(40, 20s));
  emu::Stats stats = emulator->GetStats();
  EXPECT_GT(stats.videoDecodedPictures, 20u);
  EXPECT_EQ(stats.pictureWidth, 1280);
  EXPECT_EQ(stats.pictureHeight, 720);
  EXPECT_EQ(stats.framingErrors, 0u);
  EXPECT_EQ(stats.timestampRegressions, 0u);
  EXPECT_LT(stats.videoFps, 20 * 1.5);  // paced by the negotiated rate, never faster

  // The receiver's keyframe request reaches the running encoder (the main dialog
  // forwards notification 10); the stream goes on decoding after the new IDR picture.
  const uint64_t committed = E2S_NalPacketsCommitted();
  ASSERT_TRUE(emulator->RequestKeyFrame());
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_IDR));
  E2S_RequestKeyFrame();
  const uint64_t decodedBefore = emulator->GetStats().videoDecodedPictures;
  ASSERT_TRUE(emulator->WaitVideoFrames(stats.videoFrames + 20, 20s));
  EXPECT_GT(emulator->GetStats().videoDecodedPictures, decodedBefore + 10);
  EXPECT_GT(E2S_NalPacketsCommitted(), committed);

  sender->SetUiSharingCommand(SharingCommand::kToggle);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_STOP));
  MDS_Stop_Transmitting();
  sender->SetAVStreamPointer(nullptr, nullptr);
  MDS_Release_Queues();
  EXPECT_EQ(MDS_NalQueue(), nullptr);
}

// A still screen goes on arriving at the negotiated rate as repeated pictures, without
// being captured again, and decodes; a keyframe request while it is still brings an IDR
// picture (one whole capture), and the stream decodes on.
TEST_F(MirroringRun, StillScreenArrivesAsRepeatsAndKeyframesStillCome) {
  auto platform = std::make_shared<PatternCapturePlatform>(std::vector<ScreenRect>{ScreenRect{0, 0, 1920, 1080}});
  platform->SetStill(true);
  SetCapturePlatform(platform);
  ASSERT_NO_FATAL_FAILURE(ShareWithA720pReceiver());
  const ScreenSize screen =
      MDS_Initialize_Transmitting(false, sender->FrameRate(), sender->BitRate(), sender->ResolutionCode());
  sender->SetAVStreamPointer(MDS_Mp3Queue(), MDS_NalQueue(), screen.width, screen.height);

  ASSERT_TRUE(emulator->WaitVideoFrames(40, 20s));
  const emu::Stats stats = emulator->GetStats();
  EXPECT_GT(stats.videoDecodedPictures, 30u);
  EXPECT_EQ(stats.pictureWidth, 1280);
  EXPECT_GT(E2S_RepeatsSent(), 30u);
  // Captured again only while the encoder refines the first picture, or when a repeat
  // found its picture passed over (a slow tree passes over more): far fewer than arrived.
  const uint32_t captured = platform->FramesCaptured();
  EXPECT_LT(captured * 2, stats.videoFrames);

  ASSERT_TRUE(emulator->RequestKeyFrame());
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_IDR));
  E2S_RequestKeyFrame();  // what the main dialog does on notification 10
  ASSERT_TRUE(emulator->WaitVideoFrames(stats.videoFrames + 40, 20s));
  const emu::Stats after = emulator->GetStats();
  EXPECT_GT(after.videoDecodedPictures, stats.videoDecodedPictures + 30);
  EXPECT_GT(platform->FramesCaptured(), captured);
  EXPECT_LT((platform->FramesCaptured() - captured) * 2, after.videoFrames - stats.videoFrames);
}

// The tests' reset between cases ends a run that is still going, even one whose NAL
// queue is full because nobody reads it, and leaves the capture side as at start.
TEST(CaptureProcessState, ResetEndsARunningRunAndRestoresTheStartValues) {
  SetCapturePlatform(std::make_shared<PatternCapturePlatform>(std::vector<ScreenRect>{ScreenRect{0, 0, 640, 360}}));
  g_settings.encoderKind = kEncoderX264;
  g_settings.extendedScreenRequest = 0;
  MDS_Initialize_Transmitting(false, 30, 2'000'000, 0);
  for (int i = 0; i < 500 && E2S_NalPacketsCommitted() < 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(E2S_NalPacketsCommitted(), 4u);  // the NAL queue is full: the encoder waits
  E2S_RequestKeyFrame();

  ResetCaptureProcessState();
  EXPECT_EQ(MDS_NalQueue(), nullptr);
  EXPECT_EQ(MDS_Mp3Queue(), nullptr);
  EXPECT_EQ(MDS_VideoPathIndicator(), 0);
  EXPECT_FALSE(E2S_HasEncoder());
  EXPECT_EQ(E2S_NalPacketsCommitted(), 0u);
  EXPECT_EQ(E2S_FramesTaken(), 0u);
  EXPECT_EQ(SD_ActiveBackend(), ActiveCaptureBackend::kNone);
  EXPECT_EQ(SD_CapturedRect(), ScreenRect{});
  EXPECT_EQ(CaptureProcess().encoder.forceKeyFrame.load(), 0);
  EXPECT_FALSE(CaptureProcess().loop.thread.joinable());
  EXPECT_FALSE(CaptureProcess().encoder.thread.joinable());
  SetCapturePlatform(nullptr);
}

// What the Info dialog shows of a run: the encoder in use and the frames on their way.
// Nobody sends here, so the encoded frames pile up in the NAL queue and the captured ones
// in the frame queue behind it; outside a run there is neither.
TEST(MirroringRunInfo, TheEncoderInUseAndTheFramesWaitingAreTheRunsOwn) {
  SetCapturePlatform(std::make_shared<PatternCapturePlatform>(std::vector<ScreenRect>{ScreenRect{0, 0, 640, 360}}));
  g_settings.extendedScreenRequest = 0;
  EXPECT_EQ(MDS_EncoderInUse(), -1);
  EXPECT_EQ(MDS_VideoPathIndicator(), 0);
  EXPECT_EQ(MDS_QueuedFrames(), 0);
  for (int kind : {kEncoderX264, kEncoderOpenH264}) {
    SCOPED_TRACE(kind);
    g_settings.encoderKind = kind;
    MDS_Initialize_Transmitting(false, 30, 2'000'000, 0);
    EXPECT_EQ(MDS_EncoderInUse(), kind);
    EXPECT_EQ(MDS_VideoPathIndicator(), 2);
    int waiting = 0;
    for (int i = 0; i < 500 && (waiting = MDS_QueuedFrames()) < 7; ++i) std::this_thread::sleep_for(10ms);
    // Four encoded frames wait to be sent and three captured ones wait for the encoder,
    // which holds the fourth while it waits for room for its output.
    EXPECT_EQ(waiting, 7);
    MDS_Stop_Transmitting();
    MDS_Release_Queues();
    EXPECT_EQ(MDS_EncoderInUse(), -1);
    EXPECT_EQ(MDS_QueuedFrames(), 0);
  }
  g_settings.encoderKind = kEncoderX264;
  SetCapturePlatform(nullptr);
}

}  // namespace
}  // namespace castora::testing
