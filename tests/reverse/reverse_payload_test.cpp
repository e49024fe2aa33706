// The reverse-mirror payload as the fuzz target drives it (the receiver's frames through
// the decoder, the conversion and the player's intake), on streams of the emulator's
// encoder.
#include <gtest/gtest.h>

#include <vector>

#include "fuzz_entries.h"
#include "stream_fixture.h"

namespace castora {
namespace {

std::vector<uint8_t> Stream(const std::vector<std::vector<std::vector<uint8_t>>>& parts) {
  std::vector<uint8_t> bytes;
  for (const auto& units : parts)
    for (const auto& unit : units) {
      std::vector<uint8_t> frame = fuzz::ReverseMirrorFrame(unit);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
  return bytes;
}

TEST(ReversePayload, ASizeChangeMidStreamGetsANewPresenterAndEveryPictureIsShown) {
  std::vector<uint8_t> bytes =
      Stream({testing::EncodePattern(64, 48, 3), testing::EncodePattern(48, 96, 2), testing::EncodePattern(64, 48, 1)});
  fuzz::ReversePayloadOutcome outcome = fuzz::ReverseMirrorPayload(bytes.data(), bytes.size());
  EXPECT_EQ(outcome.presenterSizes, (std::vector<PlayerSize>{{64, 48}, {48, 96}, {64, 48}}));
  EXPECT_EQ(outcome.uploads, 6);
  // Each stream is a run of its own: the same bytes again give the same pictures.
  fuzz::ReversePayloadOutcome again = fuzz::ReverseMirrorPayload(bytes.data(), bytes.size());
  EXPECT_EQ(again.presenterSizes, outcome.presenterSizes);
  EXPECT_EQ(again.uploads, outcome.uploads);
}

// A stream that ends where the session's reader would end it: the pictures before count.
TEST(ReversePayload, AStreamCutInAFrameShowsThePicturesBeforeIt) {
  std::vector<uint8_t> bytes = Stream({testing::EncodePattern(64, 48, 2)});
  bytes.resize(bytes.size() - 10);
  fuzz::ReversePayloadOutcome outcome = fuzz::ReverseMirrorPayload(bytes.data(), bytes.size());
  EXPECT_EQ(outcome.presenterSizes, (std::vector<PlayerSize>{{64, 48}}));
  EXPECT_EQ(outcome.uploads, 1);
}

}  // namespace
}  // namespace castora
