#pragma once
// Screen geometry of a mirroring run: rectangles in virtual-desktop pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace castora {

struct ScreenSize {
  int width;
  int height;
};

struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const ScreenRect&) const = default;
};

// The screens of the display, in the order the display reports them (at most 255).
struct ScreenList {
  static constexpr size_t kMaxScreens = 255;
  std::vector<ScreenRect> rects;
  uint8_t Count() const { return static_cast<uint8_t>(rects.size()); }
};

}  // namespace castora
