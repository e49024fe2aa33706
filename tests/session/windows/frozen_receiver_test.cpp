// The Windows session against a receiver emulator that stops reading video and stops
// answering after a few frames (run_against_emulator.sh starts it frozen-after-frames):
// the heartbeat watch ends the session, and the video send held by the full channel must
// not keep any channel open. Winsock does not end a blocked send on shutdown (Wine defers
// the shutdown while the send waits), so the send itself has to give up.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/event_poster.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "session/data_packet_queue.h"
#include "tests/session/large_frame_feeder.h"
#include "tests/session/windows/sharing_sender.h"

namespace castora::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kStation = 42;
constexpr int kHeartbeatTimeoutSeconds = 4;  // ends the session about 2 s after the silence
constexpr uint32_t kFrameBytes = 8u << 20;   // a frame takes a while to go out
constexpr auto kEventWait = 10s;
constexpr auto kSessionEndWait = 40s;

TEST(WindowsSessionAgainstFrozenReceiver, EndsTheSessionAndClosesEveryChannel) {
  QueueEventPoster events;
  AVDataSender::Options options;
  options.heartbeatTimeoutSeconds = kHeartbeatTimeoutSeconds;
  AVDataSender sender(events, options);
  ASSERT_TRUE(test::ConnectAndShare(sender, events, kStation, kEventWait));
  DataPacketQueue mp3(8), nal(2);
  sender.SetAVStreamPointer(&mp3, &nal, 1280, 720);
  {
    LargeFrameFeeder feeder(nal, kFrameBytes);
    EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_TOUT, kSessionEndWait));
    ASSERT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_DISC, kSessionEndWait));
    sender.SetAVStreamPointer(nullptr, nullptr);
  }
  // Waits for the connection thread's own stop, which closes every channel.
  sender.StopMirror();
  EXPECT_FALSE(sender.IsWorking());
}

}  // namespace
}  // namespace castora::testing
