#pragma once
// Test pictures for the scaled conversion, built the same way on every run: rendered
// text, a desktop with windows and text, a photograph-like picture, gradients, and a
// fine-detail pattern. BGRA, stride = width * 4. Text is drawn with Qt (offscreen
// platform, no display needed) in the DejaVu fonts the setup installs.
#include <cstdint>
#include <string>
#include <vector>

namespace castora::test {

struct BgraPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

BgraPicture TextPage(int width, int height);
BgraPicture DesktopPicture(int width, int height);
BgraPicture PhotoLikePicture(int width, int height);
BgraPicture GradientPicture(int width, int height);
// One-pixel checkerboard, one-pixel lines, two-pixel checkerboard and a zone of
// converging stripes, in black and white and in colours.
BgraPicture FineDetailPicture(int width, int height);

struct NamedPicture {
  std::string name;
  BgraPicture picture;
};
// All of the above at one size.
std::vector<NamedPicture> NaturalPictures(int width, int height);

}  // namespace castora::test
