// A share with nothing to send: the sending step waits for the queues instead of looking
// at them again and again, so every wake-up it needs must reach it — a packet queued
// while it waits goes out, a command or a stop given while it waits is acted on.
#include <cstring>
#include <future>

#include "tests/session/session_fixture.h"

namespace castora::testing {
namespace {

constexpr int kPacketsOneByOne = 20;
constexpr uint32_t kPacketBytes = 1000;
constexpr auto kBound = 10s;  // a wake-up lost would leave the sender waiting for good

class IdleSender : public SessionFixture {
 protected:
  void Share() {
    emu::Behaviour behaviour;
    behaviour.decodeMedia = false;  // filler frames
    StartEmulator(behaviour);
    Connect();
    ASSERT_TRUE(WaitState(STATUS_WAIT_SENDING));
    sender->SetUiSharingCommand(SharingCommand::kToggle);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
    sender->SetAVStreamPointer(&mp3, &nal, 1280, 720);
  }
  void TearDown() override {
    if (sender) sender->SetAVStreamPointer(nullptr, nullptr);
    SessionFixture::TearDown();
  }
  bool WaitIdle() { return castora::test::EventuallyWithin(kBound, [&] { return sender->WaitingForMedia(); }); }
  void QueueVideoPacket(int32_t timestamp) {
    DataPacket* packet = nullptr;
    nal.BeginWrite(&packet);
    ASSERT_NE(packet, nullptr);
    ASSERT_TRUE(packet->Reserve(kPacketBytes));
    std::memset(packet->data, 0x5a, kPacketBytes);
    packet->length = kPacketBytes;
    packet->timestamp = timestamp;
    nal.CommitWrite();
  }

  DataPacketQueue mp3{8}, nal{4};
};

TEST_F(IdleSender, SendsEachPacketQueuedWhileItWaits) {
  Share();
  for (int sent = 1; sent <= kPacketsOneByOne; ++sent) {
    ASSERT_TRUE(WaitIdle()) << "packet " << sent;
    QueueVideoPacket(sent * 33);
    ASSERT_TRUE(emulator->WaitVideoFrames(static_cast<uint64_t>(sent), kBound)) << "packet " << sent;
  }
}

TEST_F(IdleSender, ACommandEndsTheWaitAndStopsTheShare) {
  Share();
  ASSERT_TRUE(WaitIdle());
  sender->SetUiSharingCommand(SharingCommand::kToggle);
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_STOP));
}

TEST_F(IdleSender, AStopEndsTheWait) {
  Share();
  ASSERT_TRUE(WaitIdle());
  auto stopped = std::async(std::launch::async, [&] { sender->StopMirror(); });
  EXPECT_EQ(stopped.wait_for(kBound), std::future_status::ready);
}

}  // namespace
}  // namespace castora::testing
