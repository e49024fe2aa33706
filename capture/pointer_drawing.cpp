/*
 * Draws a colour or monochrome pointer image into a 32-bit frame. DrawPointer moves the image into
 * frame coordinates, clips it pixel by pixel and combines each remaining pixel through BlendPixel
 * or ApplyMonochromeMask. UnpremultiplyPixel prepares premultiplied colours for that
 * straight-alpha blend.
 */
#include "capture/pointer_drawing.h"

#include <cstring>

namespace castora {
namespace {

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFFu; }

// Column 10 is found in byte 1 of its row under the bit 0x80 >> 2 = 0x20.
bool MaskBit(const uint8_t* mask, int bytesPerRow, int row, int column) {
  const uint8_t byte = mask[static_cast<size_t>(row) * bytesPerRow + column / 8];
  return (byte & (0x80u >> (column % 8))) != 0;
}

uint32_t LoadPixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StorePixel(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// Half-transparent red 0x80FF0000 over opaque blue 0xFF0000FF gives alpha 128 + 127 = 255, red 255
// * 128 / 255 = 128 and blue 127, hence 0xFF80007F. The early return for zero alpha avoids a
// division by zero.
uint32_t BlendPixel(uint32_t s, uint32_t d) {
  const uint32_t sa = Channel(s, 24);
  const uint32_t da = Channel(d, 24);
  const uint32_t a = sa + ((255 - sa) * da) / 255;
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int shift : {16, 8, 0}) {
    const uint32_t c = (Channel(s, shift) * sa + (Channel(d, shift) * (255 - sa) * da) / 255) / a;
    out |= (c > 255 ? 255u : c) << shift;
  }
  return out;
}

uint32_t ApplyMonochromeMask(bool andBit, bool xorBit, uint32_t d) {
  const uint32_t value = xorBit ? 0xFFFFFFFFu : 0xFF000000u;
  return andBit ? (d ^ value) : value;
}

bool DrawPointer(uint8_t* frame, int frameWidth, int frameHeight, const ScreenRect& rect,
                 int pointerX, int pointerY, const PointerShape& shape) {
  if (!frame || frameWidth <= 0 || frameHeight <= 0) return false;
  if (shape.width <= 0 || shape.height <= 0) return false;
  if (!shape.colour && !shape.mask) return false;
  // Each mask row must cover the full width, or MaskBit would read into the next row: a width of
  // 33 needs 5 bytes.
  if (shape.mask && shape.maskBytesPerRow * 8 < shape.width) return false;
  if (pointerX < rect.left) return true;  // on a screen to the left: not drawn
  const int x = pointerX - rect.left;
  const int y = pointerY - rect.top;
  const size_t stride = static_cast<size_t>(frameWidth) * 4;
  for (int i = 0; i < shape.height; ++i) {
    // The hot spot is the image pixel that lands on the pointer position. With the pointer at
    // 2000, a rectangle starting at 1920 and hotX 4, image column 0 goes to frame column 76.
    const long r = static_cast<long>(i) - shape.hotY + y;
    if (r < 0 || r >= frameHeight) continue;
    uint8_t* row = frame + static_cast<size_t>(r) * stride;
    for (int j = 0; j < shape.width; ++j) {
      const long c = static_cast<long>(j) - shape.hotX + x;
      if (c < 0 || c >= frameWidth) continue;
      uint8_t* pixel = row + static_cast<size_t>(c) * 4;
      if (shape.colour) {
        if (shape.mask && MaskBit(shape.mask, shape.maskBytesPerRow, i, j)) continue;
        const uint32_t source = shape.colour[static_cast<size_t>(i) * shape.width + j];
        // Forcing the frame pixel opaque keeps its stored alpha out of the blend and makes the
        // result opaque too.
        StorePixel(pixel, BlendPixel(source, LoadPixel(pixel) | 0xFF000000u));
      } else {
        const bool andBit = MaskBit(shape.mask, shape.maskBytesPerRow, i, j);
        const bool xorBit = MaskBit(shape.mask, shape.maskBytesPerRow, shape.height + i, j);
        StorePixel(pixel, ApplyMonochromeMask(andBit, xorBit, LoadPixel(pixel)));
      }
    }
  }
  return true;
}

// Alpha 128 with channel 64 gives 64 * 255 / 128 = 127. A channel larger than its alpha would
// exceed 255 and is clamped.
uint32_t UnpremultiplyPixel(uint32_t premultiplied) {
  const uint32_t a = Channel(premultiplied, 24);
  if (a == 0) return 0;
  uint32_t out = a << 24;
  for (int shift : {16, 8, 0}) {
    uint32_t c = Channel(premultiplied, shift) * 255 / a;
    out |= (c > 255 ? 255u : c) << shift;
  }
  return out;
}

}  // namespace castora
