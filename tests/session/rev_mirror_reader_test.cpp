// The receiver's screen coming back on the video channel into the reverse-mirror queue.
#include "session/command_packet.h"
#include "tests/session/session_fixture.h"
#include "tests/support/eventually.h"

namespace castora::testing {
namespace {

using namespace proto;

std::vector<uint8_t> Frame(uint32_t length, uint8_t fill) {
  std::vector<uint8_t> f(4 + static_cast<size_t>(length), fill);
  PutU32BE(f.data(), length);
  for (uint32_t i = 0; i < std::min<uint32_t>(length, 24); ++i) f[4 + i] = 0xEE;  // header, skipped
  return f;
}

class RevMirrorReader : public SessionFixture {};

TEST_F(RevMirrorReader, QueuesGoodFramesAndDropsOutOfRangeLengths) {
  StartEmulator();
  Connect(PasswordMode::kPin6);
  ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
  DataPacketQueue queue(4);
  sender->BindRevMirrorQueue(&queue);
  ASSERT_TRUE(sender->avsenderStartRevMirror());
  WaitVideoChannelTaken();

  // Lengths 23 and 2,097,153 are read through and dropped; the frames after them arrive.
  auto tooShort = Frame(23, 1);
  auto tooLong = Frame(kRevMirrorMaxLength + 1, 2);
  auto good = Frame(24 + 1000, 3);
  auto largest = Frame(kRevMirrorMaxLength, 4);
  auto empty = Frame(24, 5);
  for (auto* f : {&tooShort, &good, &tooLong, &largest, &empty})
    ASSERT_TRUE(emulator->WriteVideoChannel(f->data(), f->size()));

  auto take = [&](uint32_t expectedLength, uint8_t fill) {
    DataPacket* p = nullptr;
    queue.BeginRead(&p);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->length, expectedLength);
    if (p->length > 0) {
      EXPECT_EQ(p->data[0], fill);
      EXPECT_EQ(p->data[p->length - 1], fill);
    }
    queue.EndRead();
  };
  take(1000, 3);
  take(kRevMirrorMaxLength - 24, 4);
  take(0, 5);
  EXPECT_EQ(queue.FilledCount(), 0);

  // A length with its top bit set is not read at all; the session still stops promptly.
  uint8_t huge[4];
  PutU32BE(huge, 0xFFFFFFFFu);
  ASSERT_TRUE(emulator->WriteVideoChannel(huge, sizeof huge));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(queue.FilledCount(), 0);
  queue.Stop();
  sender->StopMirror();
  EXPECT_FALSE(sender->IsWorking());
}

TEST_F(RevMirrorReader, StopsWhileTheReceiverSendsNothing) {
  StartEmulator();
  Connect(PasswordMode::kPin6);
  DataPacketQueue queue(4);
  sender->BindRevMirrorQueue(&queue);
  ASSERT_TRUE(sender->avsenderStartRevMirror());
  std::this_thread::sleep_for(50ms);
  sender->StopRevMirror();  // the session goes on
  EXPECT_TRUE(sender->IsWorking());
  ASSERT_TRUE(sender->avsenderStartRevMirror());
  WaitVideoChannelTaken();
  auto good = Frame(30, 9);
  ASSERT_TRUE(emulator->WriteVideoChannel(good.data(), good.size()));
  DataPacket* p = nullptr;
  queue.BeginRead(&p);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->length, 6u);
  queue.EndRead();
  // The reader may still be inside the queue: it ends before the queue does.
  queue.Stop();
  sender->StopMirror();
}


struct RevBreakCase {
  BrokenSend send;
  std::vector<uint32_t> queued;  // data lengths that reach the queue
  bool sessionEnds;              // as a dead connection: 2026/7
};

// A frame whose data breaks off, or whose length is too large to read through, leaves
// the reader at an unknown place in the video channel: the session ends as a dead
// connection does (the heartbeat time-out is off here, so nothing else would end it).
// A frame that only stalls arrives whole.
TEST_F(RevMirrorReader, AFrameThatBreaksOffEndsTheSessionAStalledOneArrivesWhole) {
  const std::vector<uint8_t> frame = Frame(24 + 100, 3);
  const auto cut = frame.begin() + 4 + 24 + 40;
  std::vector<uint8_t> topBit = {0x80, 0x00, 0x00, 0x22};  // 2 GiB + 34: not read at all
  const std::vector<uint8_t> small = Frame(24 + 6, 9);  // what the peer meant as data
  topBit.insert(topBit.end(), small.begin(), small.end());
  std::vector<uint8_t> rest(cut, frame.end());
  rest.insert(rest.end(), small.begin(), small.end());
  const std::vector<RevBreakCase> cases = {
      {{"stall mid-frame", {frame.begin(), cut}, Break::kStallThenRest, rest}, {100, 6}, false},
      {{"hang-up mid-frame", {frame.begin(), cut}, Break::kHangUp, {}}, {}, true},
      {{"length with its top bit set", topBit, Break::kNone, {}}, {}, true},
  };
  for (const RevBreakCase& c : cases) {
    SCOPED_TRACE(c.send.name);
    StartEmulator();
    Connect(PasswordMode::kPin6, "", /*heartbeatTimeout=*/0);
    ASSERT_TRUE(WaitEvent(WM_EV_AVS_CONT));
    DataPacketQueue queue(4);
    sender->BindRevMirrorQueue(&queue);
    ASSERT_TRUE(sender->avsenderStartRevMirror());
    WaitVideoChannelTaken();
    Send(&emu::ReceiverEmulator::WriteVideoChannel, c.send);
    for (uint32_t length : c.queued) {
      DataPacket* p = nullptr;
      queue.BeginRead(&p);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->length, length);
      queue.EndRead();
    }
    if (c.sessionEnds) {
      EXPECT_TRUE(WaitEvent(WM_EV_AVS_TOUT)) << "the reader went on in the broken stream";
      EXPECT_TRUE(castora::test::Eventually([&] { return !sender->IsWorking(); }));
    } else {
      EXPECT_TRUE(sender->IsWorking());
    }
    EXPECT_EQ(queue.FilledCount(), 0);
    queue.Stop();
    EndSessionAndEmulator();
  }
}

}  // namespace
}  // namespace castora::testing
