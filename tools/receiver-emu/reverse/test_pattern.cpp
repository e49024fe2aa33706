/*
 * Computes each picture purely from its size and frame number, so the same inputs give the same
 * bytes. One function decides the colour at a pixel; luma samples it at every pixel and chroma at
 * every second one in both directions. The colours pass through integer RGB to YCbCr conversion on
 * the way into the planes.
 */
#include "tools/receiver-emu/reverse/test_pattern.h"

#include <algorithm>

namespace castora::emu {
namespace {

constexpr int kSquare = 64;
constexpr int kSquareStep = 8;  // pixels per frame
constexpr uint8_t kBandGrey = 128;

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 limited range, the form the player's converter expects by default.
uint8_t LumaOf(Rgb c) { return Clamp(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16); }
// The three weights sum to zero, here and in CrOf, so greys come out at exactly 128. Pure blue
// gives (28560 + 128) >> 8 = 112, thus 240.
uint8_t CbOf(Rgb c) { return Clamp(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128); }
uint8_t CrOf(Rgb c) { return Clamp(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128); }

}  // namespace

const std::array<Rgb, kPatternBars>& PatternBarColours() {
  static const std::array<Rgb, kPatternBars> colours = {{{255, 255, 255},
                                                         {255, 255, 0},
                                                         {0, 255, 255},
                                                         {0, 255, 0},
                                                         {255, 0, 255},
                                                         {255, 0, 0},
                                                         {0, 0, 255},
                                                         {0, 0, 0}}};
  return colours;
}

Rgb PatternBarAt(int x, int width) {
  // At width 1280 each bar is 160 pixels: x = 159 gives 1272 / 1280 = 0 and x = 160 gives 1. The
  // max prevents division by zero, and the clamp keeps an x outside the picture on an end bar.
  int bar = std::clamp(x * kPatternBars / std::max(width, 1), 0, kPatternBars - 1);
  return PatternBarColours()[static_cast<size_t>(bar)];
}

int PatternBandTop(int height) { return height * 3 / 4; }

void DrawPattern(YuvPicture* picture, int width, int height, uint32_t frame) {
  picture->width = width;
  picture->height = height;
  const int cw = width / 2;
  const int ch = height / 2;
  picture->y.assign(static_cast<size_t>(width) * height, 0);
  picture->u.assign(static_cast<size_t>(cw) * ch, 128);
  picture->v.assign(static_cast<size_t>(cw) * ch, 128);

  const int bandTop = PatternBandTop(height);
  const Rgb grey{kBandGrey, kBandGrey, kBandGrey};
  const Rgb white{255, 255, 255};
  const int travel = std::max(width - kSquare, 1);
  // At width 1280 the travel is 1216, so the square is back at the left edge on frame 152. In a
  // picture no wider than the square, travel is 1 and it stays at 0.
  const int squareX = static_cast<int>((frame * kSquareStep) % static_cast<uint32_t>(travel));
  // Centred in the band: at height 720 the band starts at 540 and is 180 high, so the square
  // starts at 598. In a band lower than the square it starts at the band's top.
  const int squareY = bandTop + std::max((height - bandTop - kSquare) / 2, 0);

  auto colourAt = [&](int x, int y) {
    if (y < bandTop) return PatternBarAt(x, width);
    bool inSquare = x >= squareX && x < squareX + kSquare && y >= squareY && y < squareY + kSquare;
    return inSquare ? white : grey;
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture->y[static_cast<size_t>(y) * width + x] = LumaOf(colourAt(x, y));
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      // Chroma comes from the top left pixel of each 2x2 block, without averaging.
      Rgb c = colourAt(x * 2, y * 2);
      picture->u[static_cast<size_t>(y) * cw + x] = CbOf(c);
      picture->v[static_cast<size_t>(y) * cw + x] = CrOf(c);
    }
}

}  // namespace castora::emu
