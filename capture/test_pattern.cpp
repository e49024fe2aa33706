/*
 * Draws the gradients once, into a base picture kPeriod pixels wider than the output, so that a
 * frame is one copy per row from a shifted start, with the white square written over it.
 */
#include "capture/test_pattern.h"

#include <algorithm>
#include <cstring>

namespace castora {
namespace {
// Rises from 0 to 254 and falls back to 0 (127 and 128 both give 254, 255 and 256 both 0), so the
// gradient repeats without a jump.
uint8_t Triangle(int u) {
  u &= 255;
  return static_cast<uint8_t>(u < 128 ? u * 2 : (255 - u) * 2);
}
}  // namespace

TestPatternGenerator::TestPatternGenerator(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const int baseWidth = width_ + kPeriod;
  base_.resize(static_cast<size_t>(baseWidth) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = base_.data() + static_cast<size_t>(y) * baseWidth * 4;
    const uint8_t green = static_cast<uint8_t>(height_ > 1 ? y * 255 / (height_ - 1) : 0);
    for (int x = 0; x < baseWidth; ++x) {
      row[x * 4 + 0] = Triangle(x);
      row[x * 4 + 1] = green;
      row[x * 4 + 2] = Triangle(x + y);
      row[x * 4 + 3] = 255;
    }
  }
}

void TestPatternGenerator::Render(uint32_t frameNumber, uint8_t* bgra) const {
  if (width_ == 0 || height_ == 0) return;
  // At most 252, so shift + width_ stays inside a base row; frame 64 is back at 0.
  const int shift = static_cast<int>((frameNumber * 4u) % kPeriod);
  const size_t baseStride = static_cast<size_t>(width_ + kPeriod) * 4;
  const size_t stride = static_cast<size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    std::memcpy(bgra + y * stride, base_.data() + y * baseStride + shift * 4, stride);
  }
  const int side = std::min({kSquare, width_, height_});
  // At least 1, as side never exceeds the width, so the remainder below never divides by zero.
  const int spanX = width_ - side + 1;
  const int spanY = height_ - side + 1;
  const int left = static_cast<int>((frameNumber * 8u) % static_cast<uint32_t>(spanX));
  const int top = static_cast<int>((frameNumber * 4u) % static_cast<uint32_t>(spanY));
  for (int y = top; y < top + side; ++y) std::memset(bgra + y * stride + left * 4, 0xFF, side * 4);
}

}  // namespace castora
