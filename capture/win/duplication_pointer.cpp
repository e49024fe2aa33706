#include "capture/win/duplication_pointer.h"

#include <cstring>

namespace castora {
namespace {

constexpr uint32_t kMaskByte = 0xFF000000u;
constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

void DuplicationPointer::SetPosition(bool visible, int x, int y) {
  visible_ = visible;
  x_ = x;
  y_ = y;
}

bool DuplicationPointer::SetShape(const DuplicationShapeInfo& info, const uint8_t* buffer, size_t size) {
  hasShape_ = false;
  shape_ = PointerShape{};
  if (!buffer || info.width <= 0 || info.height <= 0 || info.pitch <= 0) return false;
  if (static_cast<size_t>(info.pitch) * static_cast<size_t>(info.height) > size) return false;
  shape_.hotX = info.hotX;
  shape_.hotY = info.hotY;
  shape_.width = info.width;
  switch (static_cast<DuplicationShapeType>(info.type)) {
    case DuplicationShapeType::kMonochrome: {
      if (info.height < 2 || info.pitch * 8 < info.width) return false;
      mask_.assign(buffer, buffer + static_cast<size_t>(info.pitch) * info.height);
      shape_.height = info.height / 2;
      shape_.mask = mask_.data();
      shape_.maskBytesPerRow = info.pitch;
      break;
    }
    case DuplicationShapeType::kColour:
    case DuplicationShapeType::kMaskedColour: {
      if (info.pitch < info.width * 4) return false;
      const bool masked = static_cast<DuplicationShapeType>(info.type) == DuplicationShapeType::kMaskedColour;
      colour_.resize(static_cast<size_t>(info.width) * info.height);
      for (int i = 0; i < info.height; ++i) {
        const uint8_t* row = buffer + static_cast<size_t>(i) * info.pitch;
        for (int j = 0; j < info.width; ++j) {
          uint32_t pixel = LoadPixel(row + static_cast<size_t>(j) * 4);
          if (masked) {
            // Mask 0: the colour replaces the screen. Mask 0xFF: the colour is XORed onto
            // the screen; XOR with black leaves the screen, and any other XOR colour
            // (the inverting parts of text cursors) is drawn as that colour, opaque.
            const uint32_t rgb = pixel & ~kMaskByte;
            pixel = (pixel & kMaskByte) == 0 || rgb != 0 ? rgb | kOpaque : 0;
          }
          colour_[static_cast<size_t>(i) * info.width + j] = pixel;
        }
      }
      shape_.height = info.height;
      shape_.colour = colour_.data();
      break;
    }
    default:
      return false;
  }
  hasShape_ = true;
  return true;
}

bool DuplicationPointer::Draw(uint8_t* frame, int width, int height, const ScreenRect& rect) const {
  if (!visible_) return true;
  if (!hasShape_) return false;
  // The position is the shape's top left corner relative to the duplicated output, whose
  // origin is the rectangle's; the pointer drawing wants its hot spot on the desktop.
  return DrawPointer(frame, width, height, rect, rect.left + x_ + shape_.hotX, rect.top + y_ + shape_.hotY, shape_);
}

}  // namespace castora
