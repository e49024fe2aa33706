#pragma once
// Draws the current mouse pointer (XFixes cursor image, hot spot and position) into a
// captured frame.
#include <cstdint>
#include <vector>

#include "capture/screen_rect.h"
#include "capture/x11/x11_connection.h"

namespace castora {

class X11Pointer {
 public:
  explicit X11Pointer(X11Connection& connection) : connection_(connection) {}
  bool Available();  // XFixes is present
  // False when the pointer could not be read; the frame then has no pointer.
  bool Draw(uint8_t* frame, int width, int height, const ScreenRect& rect);
  // True when the pointer moved or changed its shape since it was last drawn (also when
  // it cannot be read).
  bool ChangedSinceDrawn();

 private:
  X11Connection& connection_;
  int available_ = -1;
  std::vector<uint32_t> pixels_;  // the cursor image, straight alpha
  // The pointer as last drawn.
  bool drawnKnown_ = false;
  int drawnX_ = 0, drawnY_ = 0;
  unsigned long drawnSerial_ = 0;
};

}  // namespace castora
