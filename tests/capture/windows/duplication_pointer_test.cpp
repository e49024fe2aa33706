// The pointer shapes desktop duplication hands over, turned into drawings: monochrome
// AND/XOR bands, colour with alpha, masked colour, placement by the shape's corner, and
// buffers that do not hold what their information claims.
#include "capture/win/duplication_pointer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace castora {
namespace {

// All four bytes differ, so a swapped or lost channel shows up, and the colour can't be mistaken
// for the black, white or inverted pixels the shapes draw.
constexpr uint32_t kBackground = 0xFF204080u;

// Rows are packed at width x 4 bytes with no padding, which PixelAt relies on for its offsets.
std::vector<uint8_t> Frame(int width, int height) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
  for (size_t k = 0; k < frame.size(); k += 4) std::memcpy(&frame[k], &kBackground, 4);
  return frame;
}

// There is no bounds check: x and y must lie inside the frame. The copy avoids reading a uint32_t
// through a byte pointer.
uint32_t PixelAt(const std::vector<uint8_t>& frame, int width, int x, int y) {
  uint32_t v;
  std::memcpy(&v, &frame[(static_cast<size_t>(y) * width + x) * 4], 4);
  return v;
}

TEST(DuplicationPointer, MonochromeShapeDrawsItsFourMaskCasesAtTheCornerGiven) {
  // 16 pixels wide (pitch 4 bytes with padding), 8 visible rows in four bands of two.
  const int pitch = 4, rows = 8;
  // A monochrome shape stores its whole AND mask first and the XOR mask below it, so 8 visible
  // rows take 16 buffer rows, 64 bytes here.
  std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * rows * 2, 0);
  // The bands run through (AND, XOR) as (0,0) black, (0,1) white, (1,1) inverted screen and (1,0)
  // screen colour.
  for (int i = 0; i < rows; ++i) {
    const int band = i / 2;
    const uint8_t andByte = band >= 2 ? 0xFF : 0x00;
    const uint8_t xorByte = band == 1 || band == 2 ? 0xFF : 0x00;
    buffer[i * pitch] = buffer[i * pitch + 1] = andByte;
    buffer[(rows + i) * pitch] = buffer[(rows + i) * pitch + 1] = xorByte;
  }
  DuplicationPointer pointer;
  // The hot spot (5, 3) must not move the drawing: subtracting it would start the shape at (5, 17)
  // instead of (10, 20).
  ASSERT_TRUE(pointer.SetShape(DuplicationShapeInfo{1, 16, rows * 2, pitch, 5, 3}, buffer.data(), buffer.size()));
  EXPECT_EQ(pointer.shape().height, rows);
  // The shape's top left corner at (10, 20) of an output whose origin is (1000, 0).
  pointer.SetPosition(true, 10, 20);
  // The position is relative to the output, so the origin of 1000 must not be subtracted from x =
  // 10.
  const ScreenRect rect{1000, 0, 1064, 48};
  std::vector<uint8_t> frame = Frame(64, 48);
  ASSERT_TRUE(pointer.Draw(frame.data(), 64, 48, rect));
  // The last two bands end with alpha 0: inverting 0xFF204080 gives 0x00DFBF7F, and the screen
  // band gives 0x00204080.
  const uint32_t expected[] = {0xFF000000u, 0xFFFFFFFFu, ~kBackground, kBackground ^ 0xFF000000u};
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < 16; ++j)
      ASSERT_EQ(PixelAt(frame, 64, 10 + j, 20 + i), expected[i / 2]) << i << "," << j;
  EXPECT_EQ(PixelAt(frame, 64, 9, 20), kBackground);
  EXPECT_EQ(PixelAt(frame, 64, 26, 20), kBackground);
  EXPECT_EQ(PixelAt(frame, 64, 10, 28), kBackground);
}

TEST(DuplicationPointer, ColourAndMaskedColourShapes) {
  struct Case {
    const char* name;
    uint32_t type;
    uint32_t source;
    uint32_t expected;
  };
  // In type 4 the top byte is the mask, not alpha. A true XOR of the last case would give the
  // colour DFBF7F; the test pins plain white instead.
  const Case cases[] = {
      {"colour, opaque", 2, 0xFF00FF00u, 0xFF00FF00u},
      {"colour, transparent", 2, 0x0000FF00u, kBackground},
      {"masked colour, mask 0: the colour", 4, 0x00123456u, 0xFF123456u},
      {"masked colour, XOR with black: the screen", 4, 0xFF000000u, kBackground},
      {"masked colour, XOR colour: drawn opaque", 4, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 3 x 2 pixels with a padded pitch of 16 bytes.
    std::vector<uint8_t> buffer(16 * 2, 0xAB);
    // Bytes 12 to 15 of each row keep 0xAB, so a draw that took its width from the pitch would
    // leave a fourth pixel at x = 7.
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) std::memcpy(&buffer[i * 16 + j * 4], &c.source, 4);
    DuplicationPointer pointer;
    ASSERT_TRUE(pointer.SetShape(DuplicationShapeInfo{c.type, 3, 2, 16, 0, 0}, buffer.data(), buffer.size()));
    pointer.SetPosition(true, 4, 4);
    std::vector<uint8_t> frame = Frame(8, 8);
    ASSERT_TRUE(pointer.Draw(frame.data(), 8, 8, ScreenRect{0, 0, 8, 8}));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(PixelAt(frame, 8, 4 + j, 4 + i), c.expected);
    EXPECT_EQ(PixelAt(frame, 8, 7, 4), kBackground);  // the pitch's padding is not drawn
  }
}

TEST(DuplicationPointer, HiddenPointerDrawsNothingAndNoShapeIsAFailure) {
  std::vector<uint8_t> frame = Frame(8, 8);
  DuplicationPointer pointer;
  pointer.SetPosition(true, 0, 0);
  EXPECT_FALSE(pointer.Draw(frame.data(), 8, 8, ScreenRect{0, 0, 8, 8}));
  const uint32_t red = 0xFFFF0000u;
  ASSERT_TRUE(pointer.SetShape(DuplicationShapeInfo{2, 1, 1, 4, 0, 0}, reinterpret_cast<const uint8_t*>(&red), 4));
  pointer.SetPosition(false, 0, 0);
  // Hidden counts as success, unlike the missing shape above, though neither touches the frame.
  EXPECT_TRUE(pointer.Draw(frame.data(), 8, 8, ScreenRect{0, 0, 8, 8}));
  EXPECT_EQ(PixelAt(frame, 8, 0, 0), kBackground);
}

TEST(DuplicationPointer, ShapesTheBufferDoesNotHoldAreRefused) {
  std::vector<uint8_t> buffer(64, 0);
  struct Case {
    const char* name;
    DuplicationShapeInfo info;
    size_t size;
  };
  // Apart from the first case, 64 bytes would cover pitch x height, so the refusal must come from
  // the named fault. The first needs 4 x 16 = 64 bytes and is told 63.
  const Case cases[] = {
      {"buffer shorter than pitch x height", {2, 4, 4, 16, 0, 0}, 63},
      {"colour pitch below width x 4", {2, 4, 2, 12, 0, 0}, 64},
      {"monochrome pitch below width / 8", {1, 32, 4, 2, 0, 0}, 64},
      {"monochrome with one row", {1, 8, 1, 1, 0, 0}, 64},
      {"unknown type", {3, 2, 2, 8, 0, 0}, 64},
      {"zero width", {2, 0, 2, 8, 0, 0}, 64},
      {"negative height", {2, 2, -2, 8, 0, 0}, 64},
  };
  for (const Case& c : cases) {
    DuplicationPointer pointer;
    EXPECT_FALSE(pointer.SetShape(c.info, buffer.data(), c.size)) << c.name;
    EXPECT_FALSE(pointer.HasShape()) << c.name;
  }
}

}  // namespace
}  // namespace castora
