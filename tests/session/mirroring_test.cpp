// The mirroring state machine and the media it sends, over loopback against the
// receiver emulator, with real H.264 and MP3 data.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/time_of_day.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "tests/session/session_fixture.h"
#include "tests/session/test_media.h"
#include "tests/support/eventually.h"

namespace castora::testing {
namespace {

using namespace proto;

constexpr uint32_t kNoCount = 9999;  // above any value of the sent-frame counter

// The run's MP3 and NAL queues with a producer that writes encoded data into them.
struct Stream {
  DataPacketQueue mp3{8};
  DataPacketQueue nal{4};
  uint32_t videoTimestamp = 0;

  void PutAudio(const Bytes& frame, int32_t timestamp) { Put(mp3, frame, timestamp, 0); }
  void PutVideo(const Bytes& unit) {
    videoTimestamp += 33;
    Put(nal, unit, static_cast<int32_t>(videoTimestamp), TimeOfDayMs());
  }
  static void Put(DataPacketQueue& q, const Bytes& bytes, int32_t timestamp, uint32_t tod) {
    DataPacket* p = nullptr;
    q.BeginWrite(&p);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Reserve(static_cast<uint32_t>(bytes.size())));
    std::memcpy(p->data, bytes.data(), bytes.size());
    p->length = static_cast<uint32_t>(bytes.size());
    p->timestamp = timestamp;
    p->captureStartTod = tod;
    p->captureEndTod = tod + 1;
    p->encodeEndTod = tod + 2;
    q.CommitWrite();
  }
};

class Mirroring : public SessionFixture {
 protected:
  // Connected and sharing (notification 3 seen) with the stream bound.
  void StartSharing(const emu::Behaviour& behaviour = {}, bool sendCursor = false) {
    StartEmulator(behaviour);
    Connect(PasswordMode::kPin6);
    sender->SetSendCursor(sendCursor);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
    ASSERT_TRUE(WaitState(STATUS_WAIT_SENDING));
    sender->SetUiSharingCommand(SharingCommand::kToggle);  // the Mirror button
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
    sender->SetAVStreamPointer(&stream.mp3, &stream.nal, 320, 240);
    sender->RequestSyncScreenWH(0, 0);
  }

  size_t CountRequests(uint8_t code, int byte4) const {
    size_t n = 0;
    for (const auto& p : Requests(code))
      if (byte4 < 0 || p[kBytePayload] == byte4) ++n;
    return n;
  }

  Stream stream;
};

TEST_F(Mirroring, MirrorPressedBeforeTheReceiverAcceptsTheSenderStillStartsSharing) {
  StartEmulator({});
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  sender->SetUiSharingCommand(SharingCommand::kToggle);  // at once: the sender is still being set up
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
}

TEST_F(Mirroring, FullCycleSendsDecodableMediaBetweenStartAndStop) {
  StartSharing();
  EXPECT_TRUE(WaitState(STATUS_SED_SENDING));
  auto video = EncodeH264(12);
  auto audio = EncodeMp3Frames(24);
  ASSERT_EQ(video.size(), 12u);
  ASSERT_EQ(audio.size(), 24u);
  uint32_t sentBefore = SentFrameCounter();
  // Audio is drained before each video packet: interleave 2 MP3 frames per video unit.
  for (size_t i = 0; i < video.size(); ++i) {
    stream.PutAudio(audio[2 * i], static_cast<int32_t>(26 * i));
    stream.PutAudio(audio[2 * i + 1], static_cast<int32_t>(26 * i + 13));
    stream.PutVideo(video[i]);
  }
  ASSERT_TRUE(emulator->WaitVideoFrames(12, 5s));
  for (int i = 0; i < 100 && emulator->GetStats().audioPackets < 24; ++i) std::this_thread::sleep_for(20ms);

  emu::Stats s = emulator->GetStats();
  EXPECT_EQ(s.videoFrames, 12u);
  EXPECT_EQ(s.videoDecodedPictures, 12u);
  EXPECT_EQ(s.pictureWidth, 320);
  EXPECT_EQ(s.pictureHeight, 240);
  EXPECT_EQ(s.audioPackets, 24u);
  EXPECT_GE(s.audioFrames, 23u);  // the decoder may hold the last frame back
  EXPECT_EQ(s.framingErrors, 0u);
  EXPECT_EQ(s.timestampRegressions, 0u);
  EXPECT_EQ(s.lastSyncWidth, 320);
  EXPECT_EQ(s.lastSyncHeight, 240);
  // The sender counts a frame once its send has returned, which may be after it arrived.
  auto sentSince = [&] { return (SentFrameCounter() + 1000 - sentBefore) % 1000; };
  for (int i = 0; i < 100 && sentSince() < 12u; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(sentSince(), 12u);

  // Frame headers carry the packet's stamps and the send time of day.
  auto frames = emulator->VideoFrames();
  ASSERT_EQ(frames.size(), 12u);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].length, video[i].size() + 24);
    EXPECT_EQ(frames[i].timestamp, 33u * (i + 1));
    EXPECT_EQ(frames[i].captureEndTod, frames[i].captureStartTod + 1);
    EXPECT_EQ(frames[i].encodeEndTod, frames[i].captureStartTod + 2);
    EXPECT_GE(frames[i].sendTod, frames[i].captureStartTod);
  }

  // The last decoded picture, as the demo reads it.
  const char* tmp = std::getenv("CASTORA_TEST_TMP");
  std::string picturePath = std::string(tmp ? tmp : "/tmp") + "/session-last-picture.ppm";
  ASSERT_TRUE(emulator->WriteLastPicture(picturePath));
  FILE* f = std::fopen(picturePath.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[16] = {};
  EXPECT_EQ(std::fread(head, 1, 11, f), 11u);
  std::fclose(f);
  std::remove(picturePath.c_str());
  EXPECT_STREQ(head, "P6\n320 240\n");

  // The packets went back to the producer untouched (headroom restored).
  DataPacket* p = nullptr;
  stream.nal.BeginWrite(&p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->headroom, DataPacket::kHeadroom);
  EXPECT_EQ(p->data, p->buffer + DataPacket::kHeadroom);
  stream.nal.CancelWrite();

  // The receiver's share button stops the share; the receiver reports the stop.
  size_t mark = emulator->Received().size();
  emulator->PressShareButton();
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_STOP));
  EXPECT_TRUE(WaitState(STATUS_WAIT_SENDING));
  EXPECT_EQ(CountRequests(REQUEST_STOP, 0), 1u);
  EXPECT_TRUE(emulator->WaitForPacket(
      [](const CommandPacket& q) { return CodeOf(q) == CURSOR_ENABLE && q[kBytePayload] == 0; }, 2s, mark));

  // And it can start again (command 1 from the receiver).
  emulator->SendCommand(CMD_REQUEST_SEND);
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
  EXPECT_EQ(CountRequests(REQUEST_SEND, -1), 2u);
}

TEST_F(Mirroring, StartCommandWhileSharingIsIgnoredAndSendCursorGatesCursorEnable) {
  StartSharing({}, /*sendCursor=*/true);
  ASSERT_TRUE(emulator->WaitForPacket([](const CommandPacket& p) { return CodeOf(p) == CURSOR_ENABLE && p[4] == 1; }, 2s));
  emulator->SendRequest(REQUEST_SEND);  // the receiver's start while sharing: consumed, ignored
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sender->MirrorStateNow(), STATUS_SED_SENDING);
  EXPECT_EQ(CountRequests(REQUEST_STOP, -1), 0u);

  sender->SetSendCursor(false);
  sender->SendCursorEnable(1);  // not sent without the send-cursor flag
  sender->SendCursorEnable(0);  // always sent
  ASSERT_TRUE(emulator->WaitForPacket([](const CommandPacket& p) { return CodeOf(p) == CURSOR_ENABLE && p[4] == 0; }, 2s));
  EXPECT_EQ(CountRequests(CURSOR_ENABLE, 1), 1u);
}

// A pointer the test moves, and a captured monitor right of a 1366-wide one and lower.
class ScriptedPointer : public PointerSource {
 public:
  bool PointerPosition(int* px, int* py) override {
    *px = x.load();
    *py = y.load();
    return true;
  }
  std::atomic<int> x{0}, y{0};
};
class SecondMonitor : public CapturedScreen {
 public:
  ScreenArea CapturedArea() override { return ScreenArea{1366, 200, 1920, 1080}; }
};

// The main dialog frees a run's queues right after unbinding them: the unbind returns
// only once the sending step has let go, so the sender never reads a freed packet (the
// sanitizer builds run this).
TEST_F(Mirroring, QueuesFreedRightAfterTheUnbindAreNoLongerTouched) {
  StartSharing();
  const auto video = EncodeH264(4);
  const auto audio = EncodeMp3Frames(8);
  const uint64_t framesBefore = emulator->GetStats().videoFrames;
  constexpr int kRuns = 20;
  for (int run = 0; run < kRuns; ++run) {
    auto queues = std::make_unique<Stream>();
    sender->SetAVStreamPointer(&queues->mp3, &queues->nal, 320, 240);
    for (size_t i = 0; i < video.size(); ++i) {
      queues->PutAudio(audio[2 * i], static_cast<int32_t>(26 * i));
      queues->PutAudio(audio[2 * i + 1], static_cast<int32_t>(26 * i + 13));
      queues->PutVideo(video[i]);
    }
    if (run % 2 == 0) emulator->WaitVideoFrames(framesBefore + 1, 2s);  // sometimes mid-stream, sometimes at once
    sender->SetAVStreamPointer(nullptr, nullptr, 0, 0);
    queues.reset();
  }
  EXPECT_EQ(sender->MirrorStateNow(), STATUS_SED_SENDING);
  EXPECT_EQ(emulator->GetStats().framingErrors, 0u);
}

class CursorReports : public Mirroring {
 protected:
  SecondMonitor monitor;  // outlives the session, which the fixture ends
  ScriptedPointer pointer;
};

TEST_F(CursorReports, RelativeToTheCapturedMonitorAndOnlyWhileOnIt) {
  capturedScreen = &monitor;
  StartEmulator({});
  Connect(PasswordMode::kPin6);
  sender->SetPointerSource(&pointer);
  auto reported = [&](int x, int y) {
    return emulator->WaitForPacket(
        [x, y](const CommandPacket& p) {
          return CodeOf(p) == CURSOR_POSITION && GetU16BE(&p[kByteCursorX]) == x && GetU16BE(&p[kByteCursorY]) == y;
        },
        2s);
  };
  pointer.x = 1500;
  pointer.y = 300;
  sender->SetSendCursor(true);
  ASSERT_TRUE(reported(1500 - 1366, 300 - 200));
  pointer.x = 100;  // on the other monitor
  pointer.y = 300;
  std::this_thread::sleep_for(50ms);
  pointer.x = 1500;  // above the captured monitor
  pointer.y = 150;
  std::this_thread::sleep_for(50ms);
  pointer.x = 1366 + 1919;  // its bottom-right pixel
  pointer.y = 200 + 1079;
  ASSERT_TRUE(reported(1919, 1079));
  for (const auto& p : Requests(CURSOR_POSITION)) {
    const int x = GetU16BE(&p[kByteCursorX]), y = GetU16BE(&p[kByteCursorY]);
    EXPECT_TRUE((x == 134 && y == 100) || (x == 1919 && y == 1079)) << x << "," << y;
  }
}

TEST_F(Mirroring, AnotherSenderShownIsAskedToLeaveThenSharingStarts) {
  emu::Behaviour b;
  b.otherSenderStation = 77;
  StartSharing(b);
  auto statusQueries = Requests(GET_DEV_STATUS);
  ASSERT_EQ(statusQueries.size(), 1u);
  EXPECT_EQ(statusQueries[0][kByteGroup], kGroup3);
  EXPECT_EQ(statusQueries[0][kBytePayload], kDevStatusQueryAfterRefusal);
  EXPECT_EQ(CountRequests(REQUEST_STOP, 77), 1u);
  EXPECT_EQ(CountRequests(REQUEST_SEND, -1), 2u);
}

TEST_F(Mirroring, RefusedWithoutReasonGoesBackToWaiting) {
  StartEmulator();
  emulator->UpdateBehaviour([](emu::Behaviour& b) {
    b.refuseRequestSend = true;
    b.receiverStatusWhenIdle = kReceiverLocked;
  });
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  ASSERT_TRUE(WaitState(STATUS_WAIT_SENDING));
  sender->SetUiSharingCommand(SharingCommand::kStart);
  ASSERT_TRUE(emulator->WaitForRequest(GET_DEV_STATUS, 3s));
  for (int i = 0; i < 100 && sender->MirrorStateNow() != STATUS_WAIT_SENDING; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(sender->MirrorStateNow(), STATUS_WAIT_SENDING);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(CountRequests(REQUEST_SEND, -1), 1u);  // no retry without a new command
  EXPECT_TRUE(events.Drain().empty());
}

TEST_F(Mirroring, UnansweredRequestSendWaitsForTheReceiversReport) {
  emu::Behaviour b;
  b.answerRequestSend = false;
  StartEmulator(b);
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  ASSERT_TRUE(WaitState(STATUS_WAIT_SENDING));
  sender->SetUiSharingCommand(SharingCommand::kToggle);
  ASSERT_TRUE(emulator->WaitForRequest(REQUEST_SEND, 3s));
  std::this_thread::sleep_for(2500ms);  // past the 2 s answer wait
  EXPECT_EQ(sender->MirrorStateNow(), STATUS_WAIT_SHARING);
  emulator->SetDeviceStatus(SHARING_STATUS_SHARING);
  EXPECT_TRUE(WaitEvent(WM_EV_AVS_SHAR));
}

TEST_F(Mirroring, ResolutionChangeHoldsMediaUntilTheStreamIsRestarted) {
  StartSharing({}, /*sendCursor=*/true);
  auto video = EncodeH264(4);
  stream.PutVideo(video[0]);
  ASSERT_TRUE(emulator->WaitVideoFrames(1, 3s));

  // The same values again change nothing.
  emulator->UpdateFrameRate(30, 4);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(events.WaitFor(WM_EVENT_AVDATASENDER, WM_EV_AVS_RESC, 0ms));
  EXPECT_EQ(sender->MirrorStateNow(), STATUS_SED_SENDING);

  size_t mark = emulator->Received().size();
  emulator->UpdateFrameRate(0, 2);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_RESC));
  EXPECT_EQ(sender->ResolutionCode(), 2);
  EXPECT_TRUE(emulator->WaitForPacket([](const CommandPacket& p) { return CodeOf(p) == CURSOR_ENABLE && p[4] == 0; }, 2s, mark));

  // No media until the main dialog's start command.
  stream.PutVideo(video[1]);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(emulator->GetStats().videoFrames, 1u);
  EXPECT_EQ(sender->MirrorStateNow(), STATUS_RES_CHANGED);

  // Restart with a new picture size: SYNC_SCREEN_WH and CURSOR_ENABLE 1 go out before
  // the first new frame. They travel on the control channel and the frame on the video
  // channel, so the receiver cannot tell their order; the sender's own frame counter,
  // read on the sending thread as it announces each request, can.
  const uint32_t framesBefore = SentFrameCounter();
  std::atomic<uint32_t> framesAtSync{kNoCount}, framesAtCursor{kNoCount};
  const int traced = g_trace.avDataSender.exchange(1);
  SetTraceSink([&](std::string_view line) {
    if (line.rfind("RequestSyncScreenWH", 0) == 0) framesAtSync = SentFrameCounter();
    if (line == "m_bSendCursor:1,enable:1\n") framesAtCursor = SentFrameCounter();
  });
  sender->SetAVStreamPointer(&stream.mp3, &stream.nal, 480, 360);
  sender->SetUiSharingCommand(SharingCommand::kStart);
  const bool secondFrame = emulator->WaitVideoFrames(2, 3s);
  SetTraceSink({});
  g_trace.avDataSender.store(traced);
  ASSERT_TRUE(secondFrame);
  EXPECT_EQ(framesAtSync.load(), framesBefore);
  EXPECT_EQ(framesAtCursor.load(), framesBefore);
  EXPECT_TRUE(castora::test::Eventually([&] {
    const emu::Stats stats = emulator->GetStats();
    return stats.lastSyncWidth == 480 && stats.lastSyncHeight == 360;
  }));
}

TEST_F(Mirroring, StopWithoutReceiverReportGivesUpAfterElevenRequests) {
  emu::Behaviour b;
  b.reportStopped = false;
  StartSharing(b);
  sender->SetUiSharingCommand(SharingCommand::kStop);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_STOP, 5s));
  EXPECT_EQ(CountRequests(REQUEST_STOP, 0), 11u);
  EXPECT_TRUE(WaitState(STATUS_WAIT_SENDING));
}

TEST_F(Mirroring, StoppingTheSessionWhileSharingStopsTheShareFirst) {
  StartSharing();
  sender->StopMirror();
  auto history = events.History();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back(), (PostedEvent{WM_EVENT_AVDATASENDER, WM_EV_AVS_DISC, 0}));
  ASSERT_TRUE(emulator->WaitForPacket([](const CommandPacket& p) { return CodeOf(p) == CURSOR_ENABLE && p[4] == 0; }, 2s));
  std::vector<int> codes = RequestCodes();
  auto stop = std::find(codes.begin(), codes.end(), REQUEST_STOP);
  ASSERT_NE(stop, codes.end());
  EXPECT_NE(std::find(stop, codes.end(), CURSOR_ENABLE), codes.end());
  EXPECT_FALSE(sender->IsWorking());
  EXPECT_EQ(sender->DeviceStatus(), SharingStatus::kNotConnected);
}

}  // namespace
}  // namespace castora::testing
