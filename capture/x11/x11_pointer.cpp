/*
 * Reads the cursor image through XFixes, hands it to DrawPointer for the caller's frame and
 * remembers the position and serial it saw. A later read is compared with those three values,
 * which tells the caller whether the pointer alone calls for a new frame.
 */
#include "capture/x11/x11_pointer.h"

#include <X11/extensions/Xfixes.h>

#include "capture/pointer_drawing.h"

namespace castora {

bool X11Pointer::Available() {
  // The extension is queried once: -1 means not asked yet, and the 0 or 1 stored then answers
  // later calls.
  if (available_ < 0) {
    int eventBase = 0;
    int errorBase = 0;
    available_ = connection_.Alive() && XFixesQueryExtension(connection_.display(), &eventBase, &errorBase) ? 1 : 0;
  }
  return available_ == 1;
}

bool X11Pointer::Draw(uint8_t* frame, int width, int height, const ScreenRect& rect) {
  if (!Available() || !connection_.Alive()) return false;
  XFixesCursorImage* image = nullptr;
  // A request with a reply: its error arrives in place of the reply, no round trip needed.
  connection_.CheckedReply([&] {
    image = XFixesGetCursorImage(connection_.display());
    return image != nullptr;
  });
  if (!image) return false;
  // Recorded before the drawing, so an empty cursor image or a pointer outside the frame still
  // counts as the last one seen.
  drawnKnown_ = true;
  drawnX_ = image->x;
  drawnY_ = image->y;
  drawnSerial_ = image->cursor_serial;
  bool drawn = false;
  if (image->width > 0 && image->height > 0 && image->pixels) {
    const size_t count = static_cast<size_t>(image->width) * image->height;
    if (pixels_.size() < count) pixels_.resize(count);
    // XFixes stores each 32-bit ARGB pixel in an unsigned long, which is 64 bits wide on LP64
    // systems, so the pixels are narrowed one by one instead of copied as a block.
    for (size_t k = 0; k < count; ++k) pixels_[k] = UnpremultiplyPixel(static_cast<uint32_t>(image->pixels[k]));
    PointerShape shape;
    shape.width = image->width;
    shape.height = image->height;
    shape.hotX = image->xhot;
    shape.hotY = image->yhot;
    shape.colour = pixels_.data();
    drawn = DrawPointer(frame, width, height, rect, image->x, image->y, shape);
  }
  XFree(image);
  return drawn;
}

bool X11Pointer::ChangedSinceDrawn() {
  if (!drawnKnown_ || !Available() || !connection_.Alive()) return true;
  XFixesCursorImage* image = nullptr;
  connection_.CheckedReply([&] {
    image = XFixesGetCursorImage(connection_.display());
    return image != nullptr;
  });
  if (!image) return true;
  const bool changed = image->x != drawnX_ || image->y != drawnY_ || image->cursor_serial != drawnSerial_;
  XFree(image);
  return changed;
}

}  // namespace castora
