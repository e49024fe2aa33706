#pragma once
// The receiver's screen in the emulator: eight colour bars over the top three quarters
// of the picture and a white square moving across a grey band in the bottom quarter.
// The bars never move, so a picture of them can be checked wherever it is shown.
#include <array>
#include <cstdint>
#include <vector>

namespace castora::emu {

struct Rgb {
  uint8_t r, g, b;
};

constexpr int kPatternBars = 8;
// White, yellow, cyan, green, magenta, red, blue, black.
const std::array<Rgb, kPatternBars>& PatternBarColours();

// The bar colour at horizontal position x of a picture width pixels wide.
Rgb PatternBarAt(int x, int width);
// The top of the moving band: the bars cover rows 0 .. height * 3 / 4 - 1.
int PatternBandTop(int height);

// A planar YUV 4:2:0 picture (BT.601, limited range), even width and height.
struct YuvPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;  // strides width, width / 2, width / 2
};

// Fills picture with frame number frame of the pattern at its size.
void DrawPattern(YuvPicture* picture, int width, int height, uint32_t frame);

}  // namespace castora::emu
