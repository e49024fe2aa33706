// Deterministic random input through the readers of peer data: whatever arrives, they
// stay within their bounds and never give out more than the frame held.
#include <gtest/gtest.h>

#include <random>

#include "session/command_packet.h"
#include "session/rev_mirror_frame.h"
#include "session/touch_frame.h"
#include "session/version_text.h"

namespace castora::proto {
namespace {

// Sizes run from 0 to max inclusive, so empty input occurs too. The generator is passed by
// reference because a copy would give the same bytes on each call. The byte distribution uses int,
// as the standard does not allow it for 8-bit types.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t max) {
  std::uniform_int_distribution<size_t> size(0, max);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> out(size(rng));
  for (auto& b : out) b = static_cast<uint8_t>(byte(rng));
  return out;
}

TEST(RandomInput, CommandPackets) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 20000; ++i) {
    CommandPacket p;
    for (auto& b : p) b = static_cast<uint8_t>(byte(rng));
    CommandPacket wire = p;
    Scramble(wire);
    Scramble(wire);
    ASSERT_EQ(wire, p);
    EXPECT_LE(VersionTextOf(p).size(), kVersionTextBytes);
    EXPECT_LE(PasswordOf(p).size(), kPasswordFieldBytes);
    VersionNumbers v = ParseVersionText(VersionTextOf(p));
    // The text is random and may hold a minus sign, which must not make the number negative.
    EXPECT_GE(v.major, 0);
    CommandPacket r = BuildResponse(1, kResultRefused, p);
    EXPECT_EQ(AnsweredCodeOf(r), CodeOf(p));
    EXPECT_NE(CodeName(KindOf(p), CodeOf(p)), nullptr);
  }
}

TEST(RandomInput, TouchFrames) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> bytes = RandomBytes(rng, 80);
    // A random 32-bit length would nearly always be refused, so a third of the inputs get one from
    // 13 to 72, on both sides of the limit of 64.
    if (i % 3 == 0 && bytes.size() >= 8) PutU32LE(&bytes[4], static_cast<uint32_t>(13 + rng() % 60));
    MemoryReader reader(bytes);
    size_t frames = 0;
    // The count ends the loop even if a call consumes nothing.
    for (int k = 0; k < 16 && reader.Remaining() > 0; ++k) {
      TouchPoint p;
      if (ReadTouchFrame(reader.Fn(), &p) == TouchReadResult::kFrame) ++frames;
    }
    // Fails if bytes are used for two frames or a frame is made from too few.
    EXPECT_LE(frames * kTouchFrameSize, bytes.size());
  }
}

TEST(RandomInput, RevMirrorFrames) {
  std::mt19937 rng(99);
  DataPacketQueue queue(4);
  for (int i = 0; i < 5000; ++i) {
    std::vector<uint8_t> bytes = RandomBytes(rng, 300);
    // Lengths from 0 to 319 fall below the minimum, fit, or exceed the bytes present.
    if (i % 2 == 0 && bytes.size() >= 4) PutU32BE(bytes.data(), static_cast<uint32_t>(rng() % 320));
    MemoryReader reader(bytes);
    for (int k = 0; k < 8 && reader.Remaining() > 0; ++k) {
      uint32_t length = 0;
      RevMirrorReadResult r = ReadRevMirrorFrame(reader.Fn(), &queue, &length);
      if (r == RevMirrorReadResult::kQueued) {
        DataPacket* p = nullptr;
        // Each frame is taken out at once: eight rounds could otherwise fill the four slots, and a
        // writer waits on a full queue.
        queue.BeginRead(&p);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->length, length - kRevMirrorHeaderSize);
        EXPECT_LE(p->length, bytes.size());
        queue.EndRead();
      }
    }
    // Refused or broken frames must leave nothing behind, as the next input uses the same queue.
    EXPECT_EQ(queue.FilledCount(), 0);
  }
}

}  // namespace
}  // namespace castora::proto
