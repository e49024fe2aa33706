#pragma once
// Checks shared by the X11 back ends.
#include <X11/Xlib.h>

#include "capture/screen_rect.h"
#include "capture/x11/x11_connection.h"

namespace castora {

// 32 bits per pixel with blue in the low byte: the frame layout B, G, R, A.
inline bool IsBgra32(const XImage* image) {
  return image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
         image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
}

// The captured rectangle lies within the root window (a display change can shrink it).
inline bool RectInsideRoot(const X11Connection& connection, const ScreenRect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= connection.RootWidth() && r.bottom <= connection.RootHeight() &&
         r.Width() > 0 && r.Height() > 0;
}

}  // namespace castora
