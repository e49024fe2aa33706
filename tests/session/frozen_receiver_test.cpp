// A receiver that stops reading video and stops answering: the heartbeat watch ends the
// session, and the video send held by the full channel must not keep any channel open.
// And the other side of the same rule: a session stopped while the receiver reads does
// not cut the frame being sent.
#include <cstdio>

#include "tests/session/large_frame_feeder.h"
#include "tests/session/session_fixture.h"

namespace castora::testing {
namespace {

constexpr int kHeartbeatTimeoutSeconds = 4;      // ends the session about 2 s after the silence
constexpr uint32_t kFrameBytes = 8u << 20;       // a frame takes a while to go out
constexpr uint64_t kFramesBeforeFreeze = 3;
constexpr auto kSessionEndWait = 30s;

class FrozenReceiver : public SessionFixture {
 protected:
  void ShareLargeFrames() {
    emu::Behaviour behaviour;
    behaviour.decodeMedia = false;  // filler frames
    StartEmulator(behaviour);
    Connect(PasswordMode::kAsk, "", kHeartbeatTimeoutSeconds);
    ASSERT_TRUE(WaitState(STATUS_WAIT_SENDING));
    sender->SetUiSharingCommand(SharingCommand::kToggle);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
    sender->SetAVStreamPointer(&mp3, &nal, 1280, 720);
    feeder = std::make_unique<LargeFrameFeeder>(nal, kFrameBytes);
    ASSERT_TRUE(emulator->WaitVideoFrames(kFramesBeforeFreeze, 10s));
  }
  void TearDown() override {
    if (sender) sender->SetAVStreamPointer(nullptr, nullptr);
    feeder.reset();
    SessionFixture::TearDown();
  }

  DataPacketQueue mp3{8}, nal{2};
  std::unique_ptr<LargeFrameFeeder> feeder;
};

TEST_F(FrozenReceiver, EndsTheSessionAndClosesEveryChannel) {
  ShareLargeFrames();
  emulator->SetFrozen(true);
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_TOUT, kSessionEndWait));
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_DISC, kSessionEndWait));  // the mirroring thread has ended
  // The control channel closes with the others, once no thread uses any of them.
  ASSERT_TRUE(castora::test::EventuallyWithin(kSessionEndWait, [&] { return !emulator->GetStats().senderConnected; }));
  std::printf("receiver silent until every channel closed: %.0f ms\n", emulator->GetStats().senderGoneAfterFreezeMs);
  EXPECT_FALSE(sender->IsWorking());
}

TEST_F(FrozenReceiver, AStopWhileTheReceiverReadsLeavesNoFrameCut) {
  ShareLargeFrames();
  sender->StopMirror();
  ASSERT_TRUE(castora::test::EventuallyWithin(kSessionEndWait, [&] { return emulator->GetStats().videoChannelsEnded == 1; }));
  const emu::Stats stats = emulator->GetStats();
  EXPECT_EQ(stats.cutVideoFrames, 0u);
  EXPECT_EQ(stats.framingErrors, 0u);
}

}  // namespace
}  // namespace castora::testing
