/*
 * Reads the current mouse cursor through Win32 and hands it to DrawPointer as a PointerShape. Draw
 * takes the position, then copies of the icon's bitmaps, then the mask bits and any colour pixels;
 * a step that fails leads to false, and once the copies exist they are deleted on the way out. The
 * two member buffers are refilled by each drawing call, and the shape only points into them.
 */
#include "capture/win/gdi_cursor.h"

#include <windows.h>

namespace castora {
namespace {

// Reads a bitmap's pixels as 32-bit top-down rows (B, G, R, A in memory).
bool ReadColourPixels(HBITMAP bitmap, int width, int height, std::vector<uint32_t>& pixels) {
  pixels.resize(static_cast<size_t>(width) * height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // Fewer rows than asked for would leave part of the buffer without this cursor's pixels, so that
  // counts as a failure.
  return rows == height;
}

}  // namespace

void MakeAlphalessCursorOpaque(uint32_t* pixels, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    // One pixel with any alpha proves a real alpha channel, and the whole image stays untouched.
    // Otherwise 0x00FF0000, for example, becomes 0xFFFF0000.
    if (pixels[k] & 0xFF000000u) return;
  }
  for (size_t k = 0; k < count; ++k) pixels[k] |= 0xFF000000u;
}

bool GdiCursor::Draw(uint8_t* frame, int width, int height, const ScreenRect& rect) {
  CURSORINFO cursor{};
  cursor.cbSize = sizeof cursor;
  if (!GetCursorInfo(&cursor)) return false;
  if (!(cursor.flags & CURSOR_SHOWING)) return true;
  if (!cursor.hCursor) return false;
  ICONINFO icon{};
  if (!GetIconInfo(cursor.hCursor, &icon)) return false;

  bool drawn = false;
  BITMAP mask{};
  if (icon.hbmMask && GetObjectW(icon.hbmMask, sizeof mask, &mask) == sizeof mask && mask.bmWidth > 0 &&
      mask.bmHeight > 0 && mask.bmWidthBytes > 0) {
    // A monochrome 32 by 32 cursor has a mask of 4 bytes per row and 64 rows, so 256 bytes.
    const LONG maskBytes = mask.bmWidthBytes * mask.bmHeight;
    mask_.resize(static_cast<size_t>(maskBytes));
    if (GetBitmapBits(icon.hbmMask, maskBytes, mask_.data()) == maskBytes) {
      PointerShape shape;
      shape.hotX = static_cast<int>(icon.xHotspot);
      shape.hotY = static_cast<int>(icon.yHotspot);
      shape.mask = mask_.data();
      shape.maskBytesPerRow = mask.bmWidthBytes;
      BITMAP colour{};
      if (!icon.hbmColor) {
        // Monochrome: the AND mask on top, the XOR mask below.
        shape.width = mask.bmWidth;
        // Both masks share one bitmap, so a height of 64 means a cursor 32 rows high.
        shape.height = mask.bmHeight / 2;
        drawn = DrawPointer(frame, width, height, rect, cursor.ptScreenPos.x, cursor.ptScreenPos.y, shape);
      } else if (GetObjectW(icon.hbmColor, sizeof colour, &colour) == sizeof colour && colour.bmWidth > 0 &&
                 colour.bmHeight > 0 && ReadColourPixels(icon.hbmColor, colour.bmWidth, colour.bmHeight, colour_)) {
        MakeAlphalessCursorOpaque(colour_.data(), colour_.size());
        // Colour pixels are addressed with the colour bitmap's width; rows and columns
        // beyond either bitmap are not drawn.
        const int visibleWidth = colour.bmWidth < mask.bmWidth ? colour.bmWidth : mask.bmWidth;
        const int visibleHeight = colour.bmHeight < mask.bmHeight ? colour.bmHeight : mask.bmHeight;
        // With a narrower mask, shape.width would no longer match the length of a colour row and
        // the rows would shear, so such a cursor is not drawn and the result is false.
        if (visibleWidth == colour.bmWidth) {
          shape.width = visibleWidth;
          shape.height = visibleHeight;
          shape.colour = colour_.data();
          drawn = DrawPointer(frame, width, height, rect, cursor.ptScreenPos.x, cursor.ptScreenPos.y, shape);
        }
      }
    }
  }
  // GetIconInfo creates both bitmaps for the caller; without these deletes each call would leak
  // GDI objects.
  if (icon.hbmMask) DeleteObject(icon.hbmMask);
  if (icon.hbmColor) DeleteObject(icon.hbmColor);
  return drawn;
}

}  // namespace castora
