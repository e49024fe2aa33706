// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// The OpenH264 decoder wrapper and the RGB24 conversion, on streams made with x264.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/openh264_library.h"
#include "platform/trace.h"
#include "reverse/my_openh264_decoder.h"
#include "reverse/rgb24_converter.h"
#include "stream_fixture.h"
#include "tests/support/trace_capture.h"
#include "tools/receiver-emu/reverse/test_pattern.h"

namespace castora {
namespace {

using test::TraceCapture;

// Decodes units until a picture comes out; the first unit holds the key frame.
bool DecodeFirstPicture(MyOpenH264Decoder& decoder, const std::vector<std::vector<uint8_t>>& units,
                        DecodedPicture* picture) {
  for (const auto& unit : units)
    if (decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), picture)) return true;
  return false;
}

void ExpectBarsMatch(const Rgb24Converter& rgb, int tolerance) {
  const int w = rgb.Width();
  const int y = emu::PatternBandTop(rgb.Height()) / 2;
  for (int bar = 0; bar < emu::kPatternBars; ++bar) {
    int x = (2 * bar + 1) * w / (2 * emu::kPatternBars);
    const uint8_t* p = rgb.Rgb() + (static_cast<size_t>(y) * w + x) * 3;
    emu::Rgb want = emu::PatternBarColours()[bar];
    EXPECT_NEAR(p[0], want.r, tolerance) << "bar " << bar;
    EXPECT_NEAR(p[1], want.g, tolerance) << "bar " << bar;
    EXPECT_NEAR(p[2], want.b, tolerance) << "bar " << bar;
  }
}

TEST(ReverseDecoder, DecodesEachUnitToThePatternInRgb) {
  auto units = testing::EncodePattern(1280, 720, 5);
  ASSERT_EQ(units.size(), 5u);
  MyOpenH264Decoder decoder;
  ASSERT_TRUE(decoder.Open());
  // No reordering delay: every unit gives its own picture at once.
  Rgb24Converter rgb;
  for (const auto& unit : units) {
    DecodedPicture picture;
    ASSERT_TRUE(decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &picture));
    EXPECT_EQ(picture.width, 1280);
    EXPECT_EQ(picture.height, 720);
    EXPECT_GE(picture.yStride, 1280);
    if (!rgb.HasBuffer()) {
      ASSERT_TRUE(rgb.Prepare(picture.width, picture.height));
    }
    ASSERT_TRUE(rgb.Convert(picture));
  }
  ExpectBarsMatch(rgb, 24);
}

TEST(ReverseDecoder, PicturesLargerThanFullHdConvertIntoABufferOfTheirSize) {
  auto units = testing::EncodePattern(2560, 1600, 1);
  ASSERT_EQ(units.size(), 1u);
  MyOpenH264Decoder decoder;
  ASSERT_TRUE(decoder.Open());
  DecodedPicture picture;
  ASSERT_TRUE(DecodeFirstPicture(decoder, units, &picture));
  Rgb24Converter rgb;
  ASSERT_TRUE(rgb.Prepare(picture.width, picture.height));
  ASSERT_TRUE(rgb.Convert(picture));
  ExpectBarsMatch(rgb, 24);
}

TEST(ReverseDecoder, PictureSizesOutOfBoundsAreRefused) {
  Rgb24Converter rgb;
  EXPECT_FALSE(rgb.Prepare(0, 720));
  EXPECT_FALSE(rgb.Prepare(1280, -2));
  EXPECT_FALSE(rgb.Prepare(kMaxPictureSide + 2, 16));
  EXPECT_FALSE(rgb.Prepare(8192, 8192));  // each side fits, the area does not
  EXPECT_FALSE(rgb.HasBuffer());
  // A picture of another size than prepared is not converted into the buffer.
  ASSERT_TRUE(rgb.Prepare(64, 64));
  DecodedPicture other;
  other.width = 128;
  other.height = 64;
  EXPECT_FALSE(rgb.Convert(other));
}

TEST(ReverseDecoder, UndecodableDataIsTracedAndGivesNoPicture) {
  auto units = testing::EncodePattern(640, 360, 3);
  ASSERT_EQ(units.size(), 3u);
  MyOpenH264Decoder decoder;
  ASSERT_TRUE(decoder.Open());
  TraceCapture trace;
  DecodedPicture picture;
  ASSERT_TRUE(decoder.Decode(units[0].data(), static_cast<uint32_t>(units[0].size()), &picture));

  // A slice whose body is noise, then bytes with no start code at all.
  std::vector<uint8_t> corrupt = units[1];
  for (size_t i = 8; i < corrupt.size(); ++i) corrupt[i] = static_cast<uint8_t>(i * 131 + 7);
  EXPECT_FALSE(decoder.Decode(corrupt.data(), static_cast<uint32_t>(corrupt.size()), &picture));
  std::vector<uint8_t> garbage(4096, 0xA5);
  EXPECT_FALSE(decoder.Decode(garbage.data(), static_cast<uint32_t>(garbage.size()), &picture));
  EXPECT_NE(trace.Text().find("Decode, openH264 decoding fails with error"), std::string::npos);

  // Nothing to decode is no picture and no crash.
  EXPECT_FALSE(decoder.Decode(nullptr, 0, &picture));
}

TEST(ReverseDecoder, MissingLibraryLeavesNoDecoder) {
  const std::string saved = OpenH264LibraryPath();
  SetOpenH264LibraryPath("libopenh264-not-installed.so.99");
  TraceCapture trace;
  MyOpenH264Decoder decoder;
  EXPECT_FALSE(decoder.Open());
  EXPECT_FALSE(decoder.HasDecoder());
  SetOpenH264LibraryPath(saved);
  EXPECT_NE(trace.Text().find("LoadLib err="), std::string::npos);
  auto units = testing::EncodePattern(320, 240, 1);
  DecodedPicture picture;
  EXPECT_FALSE(decoder.Decode(units[0].data(), static_cast<uint32_t>(units[0].size()), &picture));
}

}  // namespace
}  // namespace castora
