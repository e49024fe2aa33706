#pragma once
// Drawing the mouse pointer into a captured frame (32-bit pixels: alpha in the top
// byte, then red, green, blue; in memory B, G, R, A; row stride = width * 4).
#include <cstdint>

#include "capture/screen_rect.h"

namespace castora {

// Straight-alpha blend of source s over destination d, integer arithmetic with
// truncating division: A = sa + (255 - sa) * da / 255, channel =
// (s * sa + d * (255 - sa) * da / 255) / A, and 0 when A is 0.
uint32_t BlendPixel(uint32_t s, uint32_t d);

// One monochrome pointer pixel: AND 0/XOR 0 opaque black, AND 0/XOR 1 opaque white,
// AND 1/XOR 0 keeps the colour (the alpha byte flips), AND 1/XOR 1 inverts.
uint32_t ApplyMonochromeMask(bool andBit, bool xorBit, uint32_t d);

// A pointer image. Mask bits are 1 bit per pixel, most significant bit first, rows of
// maskBytesPerRow bytes. A colour pointer has width x height colour pixels and a
// mask of height rows (bit 1 = leave the frame pixel; no mask = draw every pixel).
// A monochrome pointer (no colour pixels) has a mask of 2 x height rows: the AND
// mask on top, the XOR mask below.
struct PointerShape {
  int width = 0;
  int height = 0;  // rows of the visible image
  int hotX = 0;
  int hotY = 0;
  const uint32_t* colour = nullptr;
  const uint8_t* mask = nullptr;
  int maskBytesPerRow = 0;
};

// Draws the pointer at (pointerX, pointerY), in desktop coordinates, into the frame of
// the captured rectangle. A pointer left of the rectangle is not drawn; otherwise
// every pixel outside the frame is clipped. False for an unusable shape.
bool DrawPointer(uint8_t* frame, int frameWidth, int frameHeight, const ScreenRect& rect,
                 int pointerX, int pointerY, const PointerShape& shape);

// Premultiplied ARGB (the X server's cursor images) to straight alpha.
uint32_t UnpremultiplyPixel(uint32_t premultiplied);

}  // namespace castora
