#pragma once
// Draws the current mouse pointer, as the cursor functions give it (position, hot spot,
// mask and colour bitmaps), into a captured frame.
#include <cstdint>
#include <vector>

#include "capture/pointer_drawing.h"
#include "capture/screen_rect.h"

namespace castora {

class GdiCursor {
 public:
  // False when the pointer could not be read; a hidden pointer draws nothing and is true.
  bool Draw(uint8_t* frame, int width, int height, const ScreenRect& rect);

 private:
  std::vector<uint8_t> mask_;
  std::vector<uint32_t> colour_;
};

// A colour cursor made without an alpha channel has every alpha byte 0; it is drawn the
// way the system draws it, opaque wherever its mask lets it through (otherwise it would
// be invisible). Cursors with any alpha are left as they are.
void MakeAlphalessCursorOpaque(uint32_t* pixels, size_t count);

}  // namespace castora
