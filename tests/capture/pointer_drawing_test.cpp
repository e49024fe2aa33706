#include "capture/pointer_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace castora {
namespace {

struct BlendCase {
  uint32_t s;
  uint32_t d;
  uint32_t expected;
};

TEST(PointerBlend, FollowsTheIntegerFormula) {
  const BlendCase cases[] = {
      {0xFF102030, 0xFFA0B0C0, 0xFF102030},  // opaque source replaces
      {0x00102030, 0xFFA0B0C0, 0xFFA0B0C0},  // transparent source keeps the frame
      {0x00102030, 0x00A0B0C0, 0x00000000},  // both transparent: A = 0 gives 0
      // sa = 128 over an opaque pixel: A = 128 + 127 = 255,
      // red = (200*128 + 100*127*255/255) / 255 = (25600 + 12700) / 255 = 150
      {0x80C80000, 0xFF640000, 0xFF960000},
      // half over half: A = 128 + (127*128)/255 = 191; blue = (255*128 + (0*127*128)/255)/191 = 170
      {0x800000FF, 0x80000000, 0xBF0000AA},
  };
  for (const BlendCase& c : cases) {
    EXPECT_EQ(BlendPixel(c.s, c.d), c.expected) << std::hex << c.s << " over " << c.d;
  }
}

TEST(PointerBlend, MonochromeAndXorRule) {
  const uint32_t d = 0x80123456;
  EXPECT_EQ(ApplyMonochromeMask(false, false, d), 0xFF000000u);
  EXPECT_EQ(ApplyMonochromeMask(false, true, d), 0xFFFFFFFFu);
  EXPECT_EQ(ApplyMonochromeMask(true, false, d), 0x7F123456u);  // only the alpha byte flips
  EXPECT_EQ(ApplyMonochromeMask(true, true, d), ~d);
}

TEST(PointerBlend, UnpremultipliesCursorPixels) {
  EXPECT_EQ(UnpremultiplyPixel(0x80404040), 0x807F7F7Fu);
  EXPECT_EQ(UnpremultiplyPixel(0x00000000), 0u);
  EXPECT_EQ(UnpremultiplyPixel(0xFF123456), 0xFF123456u);
}

class Frame {
 public:
  Frame(int w, int h, uint32_t fill) : w_(w), h_(h), bytes_(static_cast<size_t>(w) * h * 4) {
    for (int i = 0; i < w * h; ++i) std::memcpy(&bytes_[i * 4], &fill, 4);
  }
  uint8_t* data() { return bytes_.data(); }
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, &bytes_[(static_cast<size_t>(y) * w_ + x) * 4], 4);
    return v;
  }
  int Count(uint32_t v) const {
    int n = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) n += At(x, y) == v;
    return n;
  }

 private:
  int w_;
  int h_;
  std::vector<uint8_t> bytes_;
};

// A 4x4 opaque red colour pointer with its hot spot at (1, 1).
struct RedPointer {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(16, 0xFFFF0000);
  PointerShape Shape() const {
    PointerShape s;
    s.width = 4;
    s.height = 4;
    s.hotX = 1;
    s.hotY = 1;
    s.colour = pixels.data();
    return s;
  }
};

TEST(PointerDrawing, ColourPointerIsPlacedByHotSpotAndClippedAtTheFrame) {
  const ScreenRect rect{100, 50, 110, 58};  // a 10x8 screen at (100, 50)
  RedPointer red;
  struct Case {
    int px, py;
    int redPixels;
  } cases[] = {
      {105, 54, 16},  // fully inside: all 16 pixels
      {100, 50, 9},   // hot spot at the corner: the first row and column fall outside
      {109, 57, 4},   // bottom-right corner: 2x2 inside
      {108, 45, 0},   // above the screen: every row clipped
      {115, 52, 0},   // right of the screen: every column clipped
      {99, 52, 0},    // left of the screen: not drawn at all
  };
  for (const Case& c : cases) {
    Frame frame(10, 8, 0xFF000000);
    ASSERT_TRUE(DrawPointer(frame.data(), 10, 8, rect, c.px, c.py, red.Shape()));
    EXPECT_EQ(frame.Count(0xFFFF0000), c.redPixels) << c.px << "," << c.py;
  }
  Frame frame(10, 8, 0xFF000000);
  DrawPointer(frame.data(), 10, 8, rect, 105, 54, red.Shape());
  EXPECT_EQ(frame.At(4, 3), 0xFFFF0000u);  // (105-100-1, 54-50-1)
  EXPECT_EQ(frame.At(3, 3), 0xFF000000u);
}

TEST(PointerDrawing, PointerLeftOfTheScreenIsNotDrawnEvenWhenItWouldReachIn) {
  // A pointer whose hot spot is at its right edge, one pixel left of the screen, would
  // cover pixels inside; the rule is that such a pointer is not drawn.
  RedPointer red;
  PointerShape s = red.Shape();
  s.hotX = 3;
  Frame frame(10, 8, 0xFF000000);
  DrawPointer(frame.data(), 10, 8, ScreenRect{1920, 0, 1930, 8}, 1919, 4, s);
  EXPECT_EQ(frame.Count(0xFFFF0000), 0);
}

TEST(PointerDrawing, MaskBitOneLeavesTheFramePixelAndTransparentPixelsChangeNothing) {
  RedPointer red;
  PointerShape s = red.Shape();
  const uint8_t mask[4] = {0xA0, 0x00, 0x00, 0x00};  // row 0: columns 0 and 2 masked
  s.mask = mask;
  s.maskBytesPerRow = 1;
  Frame frame(10, 8, 0xFF000000);
  DrawPointer(frame.data(), 10, 8, ScreenRect{0, 0, 10, 8}, 1, 1, s);
  EXPECT_EQ(frame.Count(0xFFFF0000), 14);
  EXPECT_EQ(frame.At(0, 0), 0xFF000000u);
  EXPECT_EQ(frame.At(1, 0), 0xFFFF0000u);

  std::vector<uint32_t> clear(16, 0x00FFFFFF);
  PointerShape transparent = red.Shape();
  transparent.colour = clear.data();
  Frame untouched(10, 8, 0xFF336699);
  DrawPointer(untouched.data(), 10, 8, ScreenRect{0, 0, 10, 8}, 3, 3, transparent);
  EXPECT_EQ(untouched.Count(0xFF336699), 80);
}

TEST(PointerDrawing, MonochromeIBeamInvertsWhiteWhereBothMaskBitsAreSet) {
  // A 3-pixel-wide, 4-row I-beam: column 1 has AND 1 / XOR 1 (invert); the rest
  // AND 1 / XOR 0 (keep). Rows are padded to 2 bytes as cursor masks are.
  const uint8_t mask[16] = {
      0xE0, 0, 0xE0, 0, 0xE0, 0, 0xE0, 0,  // AND rows
      0x40, 0, 0x40, 0, 0x40, 0, 0x40, 0,  // XOR rows
  };
  PointerShape s;
  s.width = 3;
  s.height = 4;
  s.mask = mask;
  s.maskBytesPerRow = 2;
  Frame frame(8, 8, 0xFFFFFFFF);
  ASSERT_TRUE(DrawPointer(frame.data(), 8, 8, ScreenRect{0, 0, 8, 8}, 2, 2, s));
  for (int y = 2; y < 6; ++y) {
    EXPECT_EQ(frame.At(3, y), 0x00000000u) << y;  // inverted white
    EXPECT_EQ(frame.At(2, y), 0x00FFFFFFu) << y;  // kept colour, alpha flipped
  }
  EXPECT_EQ(frame.At(3, 6), 0xFFFFFFFFu);
}

TEST(PointerDrawing, RefusesUnusableShapes) {
  Frame frame(4, 4, 0);
  PointerShape empty;
  EXPECT_FALSE(DrawPointer(frame.data(), 4, 4, ScreenRect{0, 0, 4, 4}, 0, 0, empty));
  const uint8_t mask[2] = {0, 0};
  PointerShape narrowMask;
  narrowMask.width = 20;  // 20 pixels need 3 mask bytes per row
  narrowMask.height = 1;
  narrowMask.mask = mask;
  narrowMask.maskBytesPerRow = 2;
  EXPECT_FALSE(DrawPointer(frame.data(), 4, 4, ScreenRect{0, 0, 4, 4}, 0, 0, narrowMask));
}

}  // namespace
}  // namespace castora
