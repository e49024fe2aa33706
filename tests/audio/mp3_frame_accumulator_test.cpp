#include "audio/mp3_frame_accumulator.h"

#include <gtest/gtest.h>

#include <vector>

namespace castora {
namespace {

// A frame of the stream's fixed format: 4-byte header (padding bit as asked), then a
// filler byte that names the frame.
std::vector<uint8_t> Frame(bool padded, uint8_t tag) {
  std::vector<uint8_t> frame(padded ? 418 : 417, tag);
  frame[0] = 0xFF;
  frame[1] = 0xFB;
  frame[2] = padded ? 0x92 : 0x90;
  frame[3] = 0x64;
  return frame;
}

void Append(Mp3FrameAccumulator& accumulator, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(accumulator.Append(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST(Mp3FrameAccumulator, IncompleteFrameGivesNothing) {
  struct Case {
    const char* what;
    bool padded;
    uint32_t bytes;
  };
  const Case cases[] = {
      {"no header yet", false, 3},
      {"one byte short of 417", false, 416},
      {"padded frame, one byte short of 418", true, 417},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mp3FrameAccumulator accumulator;
    std::vector<uint8_t> frame = Frame(c.padded, 1);
    ASSERT_TRUE(accumulator.Append(frame.data(), c.bytes));
    uint8_t out[Mp3FrameAccumulator::kPaddedFrameBytes] = {};
    int32_t timestamp = -1;
    EXPECT_EQ(accumulator.CutFrame(out, &timestamp), 0u);
    EXPECT_EQ(accumulator.Fill(), c.bytes);
    EXPECT_EQ(timestamp, -1);
    EXPECT_EQ(accumulator.FrameCounter(), 0u);
  }
}

TEST(Mp3FrameAccumulator, CutsByPaddingBitAndStampsEachFrame) {
  Mp3FrameAccumulator accumulator;
  accumulator.Rebase(5000);
  std::vector<uint8_t> stream;
  for (auto [padded, tag] : {std::pair{false, 1}, {true, 2}, {false, 3}}) {
    auto frame = Frame(padded, static_cast<uint8_t>(tag));
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  stream.resize(stream.size() + 100, 0x55);  // the start of a fourth frame
  Append(accumulator, stream);

  const uint32_t expectedLength[] = {417, 418, 417};
  const int32_t expectedTime[] = {5000, 5026, 5052};  // 1152 / 44.1 = 26.12 ms per frame
  for (int i = 0; i < 3; ++i) {
    uint8_t out[Mp3FrameAccumulator::kPaddedFrameBytes] = {};
    int32_t timestamp = 0;
    ASSERT_EQ(accumulator.CutFrame(out, &timestamp), expectedLength[i]) << "frame " << i;
    EXPECT_EQ(timestamp, expectedTime[i]);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[expectedLength[i] - 1], i + 1) << "the frame ends where the next begins";
  }
  EXPECT_EQ(accumulator.Fill(), 100u);
  uint8_t out[Mp3FrameAccumulator::kPaddedFrameBytes];
  int32_t timestamp = 0;
  EXPECT_EQ(accumulator.CutFrame(out, &timestamp), 0u);
}

TEST(Mp3FrameAccumulator, CounterKeepsRunningUntilRebased) {
  Mp3FrameAccumulator accumulator;
  accumulator.Rebase(1000);
  uint8_t out[Mp3FrameAccumulator::kPaddedFrameBytes];
  int32_t timestamp = 0;
  std::vector<int32_t> times;
  for (int i = 0; i < 40; ++i) {
    Append(accumulator, Frame(false, 0));
    ASSERT_EQ(accumulator.CutFrame(out, &timestamp), 417u);
    times.push_back(timestamp);
  }
  // Truncated after the addition: frame 39 is at 39 * 26.122 = 1018.8 ms.
  EXPECT_EQ(times[39], 1000 + 1018);
  accumulator.Rebase(9000);
  Append(accumulator, Frame(false, 0));
  ASSERT_EQ(accumulator.CutFrame(out, &timestamp), 417u);
  EXPECT_EQ(timestamp, 9000);
}

TEST(Mp3FrameAccumulator, NeverWritesPastItsEnd) {
  Mp3FrameAccumulator accumulator;
  std::vector<uint8_t> big(Mp3FrameAccumulator::kCapacity - 10, 0);
  Append(accumulator, big);
  std::vector<uint8_t> more(11, 0);
  EXPECT_FALSE(accumulator.Append(more.data(), 11));
  EXPECT_EQ(accumulator.Fill(), Mp3FrameAccumulator::kCapacity - 10);
  EXPECT_TRUE(accumulator.Append(more.data(), 10));
  EXPECT_EQ(accumulator.Free(), 0u);
}

}  // namespace
}  // namespace castora
