#pragma once
// The mouse pointer as desktop duplication reports it with each acquired image: its
// position (when it moved) and its shape (when it changed), kept between images and
// drawn through the common pointer rules. Shape buffers are turned into a PointerShape
// here without any device, so the conversion runs anywhere.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/pointer_drawing.h"
#include "capture/screen_rect.h"

namespace castora {

// The duplication's shape kinds (their values in the shape information).
enum class DuplicationShapeType : uint32_t {
  kMonochrome = 1,   // 1 bit per pixel: AND mask rows, then XOR mask rows (height counts both)
  kColour = 2,       // 32-bit pixels with alpha
  kMaskedColour = 4, // 32-bit pixels whose top byte is a mask: 0 = the colour, 0xFF = XOR
};

struct DuplicationShapeInfo {
  uint32_t type = 0;
  int width = 0;
  int height = 0;
  int pitch = 0;  // bytes per row of the buffer
  int hotX = 0;
  int hotY = 0;
};

class DuplicationPointer {
 public:
  // A moved or shown/hidden pointer: the top left corner of its shape, relative to the
  // output's origin.
  void SetPosition(bool visible, int x, int y);
  // A new shape; false (and no shape kept) when the buffer does not hold what the
  // information says.
  bool SetShape(const DuplicationShapeInfo& info, const uint8_t* buffer, size_t size);
  // Draws the kept pointer into the frame of the captured rectangle; false without a
  // shape. A hidden pointer draws nothing and is true.
  bool Draw(uint8_t* frame, int width, int height, const ScreenRect& rect) const;

  const PointerShape& shape() const { return shape_; }
  bool HasShape() const { return hasShape_; }

 private:
  bool visible_ = false;
  int x_ = 0;
  int y_ = 0;
  bool hasShape_ = false;
  PointerShape shape_;
  std::vector<uint8_t> mask_;
  std::vector<uint32_t> colour_;
};

}  // namespace castora
