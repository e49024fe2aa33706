// The Windows session against the Linux receiver emulator on 127.0.0.1 (Wine's sockets
// are the host's): announce, share, send real H.264 and MP3, stop, end. The emulator,
// started by run_against_emulator.sh, records what arrived; the script checks it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/event_poster.h"
#include "platform/time_of_day.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "session/data_packet_queue.h"
#include "tests/session/test_media.h"
#include "tests/session/windows/sharing_sender.h"

namespace castora::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kStation = 42;
constexpr int kVideoUnits = 12;
constexpr int kAudioFramesPerVideoUnit = 2;
constexpr uint32_t kVideoStepMs = 33;
constexpr int kAudioStepMs = 13;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
constexpr auto kEventWait = 10s;

// Copies one encoded unit into a packet of the queue. Reserve has to make room before the memcpy,
// and length and times are filled in before CommitWrite hands the packet over. An ASSERT that
// fails in here leaves only Put; the calling test runs on.
void Put(DataPacketQueue& queue, const Bytes& bytes, int32_t timestamp, uint32_t tod) {
  DataPacket* packet = nullptr;
  queue.BeginWrite(&packet);
  ASSERT_NE(packet, nullptr);
  ASSERT_TRUE(packet->Reserve(static_cast<uint32_t>(bytes.size())));
  std::memcpy(packet->data, bytes.data(), bytes.size());
  packet->length = static_cast<uint32_t>(bytes.size());
  packet->timestamp = timestamp;
  packet->captureStartTod = tod;
  packet->captureEndTod = tod;
  packet->encodeEndTod = tod;
  queue.CommitWrite();
}

TEST(WindowsSessionAgainstLinuxEmulator, AnnouncesSharesSendsMediaAndStops) {
  QueueEventPoster events;
  AVDataSender::Options options;
  AVDataSender sender(events, options);
  ASSERT_TRUE(test::ConnectAndShare(sender, events, kStation, kEventWait));

  // Both queues are declared after sender and so are destroyed before it. The sender gets their
  // addresses here and has to be given null pointers before the test ends.
  DataPacketQueue mp3(8), nal(4);
  sender.SetAVStreamPointer(&mp3, &nal, kPictureWidth, kPictureHeight);
  sender.RequestSyncScreenWH(0, 0);
  std::vector<Bytes> video = EncodeH264(kVideoUnits, kPictureWidth, kPictureHeight);
  std::vector<Bytes> audio = EncodeMp3Frames(kVideoUnits * kAudioFramesPerVideoUnit);
  ASSERT_EQ(video.size(), static_cast<size_t>(kVideoUnits));
  for (int i = 0; i < kVideoUnits; ++i) {
    for (int a = 0; a < kAudioFramesPerVideoUnit; ++a) {
      // Audio numbering runs on across the video units: i = 3, a = 1 gives frame 7 at 91 ms, while
      // video unit 3 is stamped 33 * 4 = 132 ms.
      const int index = i * kAudioFramesPerVideoUnit + a;
      Put(mp3, audio[static_cast<size_t>(index)], index * kAudioStepMs, 0);
    }
    Put(nal, video[static_cast<size_t>(i)], static_cast<int32_t>(kVideoStepMs * (i + 1)), TimeOfDayMs());
  }
  // Everything handed over has been taken by the sending step.
  for (int i = 0; i < 500 && (mp3.FilledCount() > 0 || nal.FilledCount() > 0); ++i) std::this_thread::sleep_for(10ms);
  // The wait above gives up after 500 sleeps of 10 ms, about 5 s, so a video queue that is never
  // drained fails here instead of hanging the test.
  EXPECT_EQ(nal.FilledCount(), 0);

  // The same toggle started the sharing in ConnectAndShare; it means stop only because the session
  // is sharing by now.
  sender.SetUiSharingCommand(SharingCommand::kToggle);  // Mirror again: stop
  EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_STOP, kEventWait));
  sender.SetAVStreamPointer(nullptr, nullptr, 0, 0);
  sender.StopMirror();
  EXPECT_TRUE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_DISC, kEventWait));
}

}  // namespace
}  // namespace castora::testing
