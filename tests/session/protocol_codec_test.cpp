// The receiver protocol's byte tables: command packets, texts and the stream readers.
#include <gtest/gtest.h>

#include <cstring>

#include "session/command_packet.h"
#include "session/mac_text.h"
#include "session/media_frame_header.h"
#include "session/name_pieces.h"
#include "session/rev_mirror_frame.h"
#include "session/touch_frame.h"
#include "session/version_text.h"

namespace castora::proto {
namespace {

// The key has 13 bytes and the packet 16, so bytes 13 to 15 take key bytes 0 to 2 again. A zero
// packet shows the key bytes as they are applied; the second half checks that the same call also
// undoes itself.
TEST(CommandPacket, ScrambleUsesTheKeyCyclicallyAndTwiceRestores) {
  CommandPacket zero{};
  CommandPacket s = zero;
  Scramble(s);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(s[i], static_cast<uint8_t>(kScrambleKey[i % 13])) << i;
  CommandPacket any = BuildRequest(42, kGroup4, SET_MAC, PasswordPayload("abc"));
  CommandPacket twice = any;
  Scramble(twice);
  // Without this check a Scramble that did nothing would pass the round trip too.
  EXPECT_NE(twice, any);
  Scramble(twice);
  EXPECT_EQ(twice, any);
}

// The answering station, 42, goes in byte 0, while the request's station 250 and code 99 come back
// in bytes 4 and 6. That is how a requester can match an answer to what it asked.
TEST(CommandPacket, ResponseEchoesStationAndCode) {
  CommandPacket request = BuildRequest(250, kGroup4, 99, EmptyPayload());
  CommandPacket r = BuildResponse(42, kResultRefused, request);
  CommandPacket expected{42, 4, 2, 0, 250, 4, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(r, expected);
}

// The byte order depends on the command, so one shared helper for both payloads would break one of
// them.
TEST(CommandPacket, PayloadByteOrders) {
  CommandPacket sync = BuildRequest(1, kGroup4, SYNC_SCREEN_WH, SyncScreenPayload(1920, 1080));
  EXPECT_EQ(sync[4], 0x80);  // 1920 little-endian
  EXPECT_EQ(sync[5], 0x07);
  EXPECT_EQ(sync[6], 0x38);  // 1080
  EXPECT_EQ(sync[7], 0x04);
  // Four different byte values, so that a swap within a coordinate or between x and y shows.
  CommandPacket cursor = BuildRequest(1, kGroup4, CURSOR_POSITION, CursorPositionPayload(0x0102, 0x0304));
  EXPECT_EQ(cursor[6], 0x01);  // big-endian at bytes 6-7 and 8-9
  EXPECT_EQ(cursor[7], 0x02);
  EXPECT_EQ(cursor[8], 0x03);
  EXPECT_EQ(cursor[9], 0x04);
}

// Byte 4 holds the length and the text follows it, which leaves 11 of the 16 bytes. The length
// written is that of the cut text: 15 characters go out as the first 11, with 11 in byte 4.
TEST(CommandPacket, PasswordFieldIsBounded) {
  struct Case {
    std::string password;
    std::string carried;
  };
  for (const Case& c : {Case{"", ""}, Case{"1234567890", "1234567890"}, Case{"12345678901", "12345678901"},
                        Case{"123456789012345", "12345678901"}}) {
    CommandPacket p = BuildRequest(1, kGroup4, CHECK_PASSWORD, PasswordPayload(c.password));
    EXPECT_EQ(p[4], c.carried.size());
    EXPECT_EQ(PasswordOf(p), c.carried);
  }
  // The reader has to cap the length byte itself, since following 200 would read far past the
  // packet's end.
  CommandPacket lying{};
  lying[4] = 200;  // a length beyond the packet
  EXPECT_EQ(PasswordOf(lying).size(), kPasswordFieldBytes);
}

TEST(CommandPacket, VersionTextStopsAtNulOrEightBytes) {
  CommandPacket p{};
  std::memcpy(&p[8], "1.2.3", 5);
  EXPECT_EQ(VersionTextOf(p), "1.2.3");
  // Eight characters fill bytes 8 to 15, the end of the packet, so no NUL follows and only the
  // count stops the reader.
  std::memcpy(&p[8], "10.20.30", 8);
  EXPECT_EQ(VersionTextOf(p), "10.20.30");
}

TEST(VersionText, Parts) {
  struct Case {
    const char* text;
    VersionNumbers v;
  };
  for (const Case& c : {Case{"1.2.3", {1, 2, 3}}, Case{"1.2.3.4", {1, 2, 4}}, Case{"1.2", {1, 2, 2}},
                        Case{"3", {3, 3, 3}}, Case{"", {0, 0, 0}}, Case{"2.x.9", {2, 0, 9}},
                        Case{"99999999999.1.1", {999999999, 1, 1}}}) {
    EXPECT_EQ(ParseVersionText(c.text), c.v) << c.text;
  }
}

// A piece takes whole UTF-8 characters while they fit in 11 bytes. Six 3-byte characters split 9
// and 9, as a fourth would make 12; with "ab" in front the first piece is 2 + 9 = 11. An empty
// name gives no pieces at all.
TEST(NamePieces, ElevenBytesOfWholeCharacters) {
  struct Case {
    std::string name;
    std::vector<size_t> sizes;
  };
  const std::string threeByte = "\xE5\xBC\xA0";  // one CJK character
  std::string six3;
  for (int i = 0; i < 6; ++i) six3 += threeByte;
  for (const Case& c : {Case{std::string(23, 'a'), {11, 11, 1}}, Case{"", {}}, Case{std::string(11, 'b'), {11}},
                        Case{six3, {9, 9}}, Case{"ab" + six3, {11, 9}},
                        Case{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", {8, 4}}}) {
    auto pieces = SplitNamePieces(c.name);
    std::vector<size_t> sizes;
    // Sizes alone would not notice bytes lost or reordered at a cut; joining the pieces must give
    // back the name.
    std::string joined;
    for (auto& p : pieces) {
      sizes.push_back(p.size());
      joined += p;
    }
    EXPECT_EQ(sizes, c.sizes) << c.name;
    EXPECT_EQ(joined, c.name);
  }
}

// Both adapters ahead of the right one must be passed over for different reasons: the first has an
// address but is loopback, the second has a MAC but address 0.
TEST(MacText, FirstAdapterWithAnAddressSkippingLoopback) {
  AdapterInfo lo{"lo", 0x7F000001, 0xFF000000, {}, true};
  AdapterInfo down{"eth1", 0, 0, {1, 2, 3, 4, 5, 6}, false};
  AdapterInfo up{"eth0", 0xC0A80102, 0xFFFFFF00, {0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xE5}, false};
  EXPECT_EQ(MacTextFrom({lo, down, up}), "00:1A:2B:C3:D4:E5");
  EXPECT_EQ(MacTextFrom({lo}), "");
  // 17 characters do not fit the 12-byte field: the payload is all zero.
  auto payload = MacPayload("00:1A:2B:C3:D4:E5");
  EXPECT_EQ(payload, (std::array<uint8_t, 12>{}));
  // A text that fits is copied, so the zeros above come from the length and not from a payload
  // that is never filled.
  auto shortText = MacPayload("ABCDEF");
  EXPECT_EQ(shortText[0], 'A');
}

// The header goes into the free bytes just before the payload, so the payload is not copied. The
// video header is 28 bytes, and its length field leaves out its own four: 28 + 100 - 4 = 124.
TEST(MediaFrameHeader, WrittenInTheHeadroomAndRestored) {
  DataPacket p;
  ASSERT_TRUE(p.Reserve(100));
  p.length = 100;
  p.timestamp = 0x01020304;
  p.captureStartTod = 11;
  p.captureEndTod = 12;
  p.encodeEndTod = 13;
  p.sendTod = 14;
  uint8_t* payload = p.data;
  {
    WriteVideoHeader(p.data - kVideoHeaderSize, p);
    // While it lives, the frame covers header and payload together. Leaving the scope must put
    // data, length and headroom back, because the queue hands the same packet to the producer
    // again.
    HeadroomFrame frame(p, kVideoHeaderSize);
    ASSERT_TRUE(frame.Valid());
    EXPECT_EQ(frame.Size(), 128u);
    VideoFrameHeader h = ReadVideoHeader(frame.Bytes());
    EXPECT_EQ(h.length, 124u);
    EXPECT_EQ(h.reserved, 0u);
    EXPECT_EQ(h.captureStartTod, 11u);
    EXPECT_EQ(h.sendTod, 14u);
    EXPECT_EQ(h.timestamp, 0x01020304u);
  }
  EXPECT_EQ(p.data, payload);
  EXPECT_EQ(p.length, 100u);
  EXPECT_EQ(p.headroom, DataPacket::kHeadroom);

  WriteAudioHeader(p.data - kAudioHeaderSize, p);
  const uint8_t* a = p.data - kAudioHeaderSize;
  // Counted as for video, without the length field itself: 4 bytes of timestamp and 100 of
  // payload.
  EXPECT_EQ(GetU32BE(a), 104u);
  EXPECT_EQ(GetU32BE(a + 4), 0x01020304u);

  DataPacket empty;  // no buffer: nothing to frame
  EXPECT_FALSE(CanPrepend(empty, kVideoHeaderSize));
}

TEST(TouchFrame, BuildAndReadBack) {
  // The length in byte 4 counts the whole frame, the 13-byte prefix plus 6 more.
  TouchFrameBytes f = BuildTouchFrame(1234, kTouchActionContact, 4096, 8191);
  EXPECT_EQ(f[0], 0x00);
  EXPECT_EQ(f[1], 0xAA);
  EXPECT_EQ(f[2], 0x55);
  EXPECT_EQ(f[3], 0xFF);
  EXPECT_EQ(f[4], 19);
  MemoryReader reader(f);
  TouchPoint p;
  ASSERT_EQ(ReadTouchFrame(reader.Fn(), &p), TouchReadResult::kFrame);
  EXPECT_EQ(p.action, kTouchActionContact);
  EXPECT_EQ(p.x, 4096);
  EXPECT_EQ(p.y, 8191);
}

// Lengths up to 64 are read to their end, even when too short to hold a touch (15 takes the prefix
// and 2 more), so the next read starts on a frame boundary. From 65 on the body is left unread. A
// good length with too few bytes behind it is broken as well.
TEST(TouchFrame, LengthsOutsideTheFrameAreNotFollowed) {
  struct Case {
    uint32_t length;
    size_t extra;  // bytes present after the 13-byte prefix
    TouchReadResult result;
    size_t left;   // bytes the reader left unread
  };
  for (const Case& c : {Case{19, 6, TouchReadResult::kFrame, 0}, Case{64, 51, TouchReadResult::kFrame, 0},
                        Case{13, 0, TouchReadResult::kShortFrame, 0}, Case{15, 2, TouchReadResult::kShortFrame, 0},
                        Case{65, 52, TouchReadResult::kBrokenFrame, 52},
                        Case{0xFFFFFFFF, 6, TouchReadResult::kBrokenFrame, 6},
                        Case{19, 3, TouchReadResult::kBrokenFrame, 0}}) {
    TouchFrameBytes f = BuildTouchFrame(0, kTouchActionContact, 1, 2);
    std::vector<uint8_t> bytes(f.begin(), f.begin() + 13);
    PutU32LE(&bytes[4], c.length);
    bytes.resize(13 + c.extra, 0);
    MemoryReader reader(bytes);
    TouchPoint p;
    EXPECT_EQ(ReadTouchFrame(reader.Fn(), &p), c.result) << c.length;
    EXPECT_EQ(reader.Remaining(), c.left) << c.length;
  }
  // Input that ends inside the prefix counts as no frame, not as a broken one.
  std::vector<uint8_t> two = {0x00, 0xAA};
  MemoryReader reader(two);
  TouchPoint p;
  EXPECT_EQ(ReadTouchFrame(reader.Fn(), &p), TouchReadResult::kNoFrame);
}

// The length does not count its own four bytes. 24 is the smallest accepted and
// kRevMirrorMaxLength the largest, both tested with their neighbours.
TEST(RevMirrorFrame, LengthBoundsDecideBeforeAnyAllocation) {
  struct Case {
    uint32_t length;
    RevMirrorReadResult result;
  };
  for (const Case& c : {Case{23, RevMirrorReadResult::kBadLength}, Case{24, RevMirrorReadResult::kQueued},
                        Case{1000, RevMirrorReadResult::kQueued},
                        Case{kRevMirrorMaxLength, RevMirrorReadResult::kQueued},
                        Case{kRevMirrorMaxLength + 1, RevMirrorReadResult::kBadLength},
                        Case{0x80000000u, RevMirrorReadResult::kTopBitLength}}) {
    // With the top bit set no body is laid out, so the four bytes left over show that the reader
    // took the length field and nothing more.
    size_t body = c.length & kRevMirrorTopBit ? 0 : c.length;
    std::vector<uint8_t> bytes(4 + body + 4, 7);
    PutU32BE(bytes.data(), c.length);
    PutU32BE(bytes.data() + 4 + body, 0xABCD);  // the next frame's length follows intact
    DataPacketQueue queue(4);
    MemoryReader reader(bytes);
    uint32_t length = 0;
    EXPECT_EQ(ReadRevMirrorFrame(reader.Fn(), &queue, &length), c.result) << c.length;
    EXPECT_EQ(length, c.length);
    // For 23 and for one above the maximum this means the refused body was read and dropped, which
    // keeps the stream in step.
    EXPECT_EQ(reader.Remaining(), 4u) << c.length;
    EXPECT_EQ(queue.FilledCount(), c.result == RevMirrorReadResult::kQueued ? 1 : 0);
  }
}

TEST(RevMirrorFrame, BrokenFrameAndUnboundQueueCommitNothing) {
  std::vector<uint8_t> bytes(4 + 100, 1);
  PutU32BE(bytes.data(), 200);  // announces more than arrives
  DataPacketQueue queue(4);
  MemoryReader reader(bytes);
  EXPECT_EQ(ReadRevMirrorFrame(reader.Fn(), &queue, nullptr), RevMirrorReadResult::kBrokenFrame);
  EXPECT_EQ(queue.FilledCount(), 0);
  DataPacket* p = nullptr;  // the slot was given back: writable again
  queue.BeginWrite(&p);
  EXPECT_NE(p, nullptr);
  queue.CancelWrite();

  // The same bytes now form a whole frame. With no queue bound it is still read to the end, so a
  // later frame would be found where it starts.
  PutU32BE(bytes.data(), 100);
  MemoryReader again(bytes);
  EXPECT_EQ(ReadRevMirrorFrame(again.Fn(), nullptr, nullptr), RevMirrorReadResult::kNoQueue);
  EXPECT_EQ(again.Remaining(), 0u);
}

}  // namespace
}  // namespace castora::proto
