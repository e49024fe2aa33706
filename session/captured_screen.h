#pragma once
// Where the mirrored picture comes from: the rectangle of the monitor being captured, in
// desktop pixels, as the display has it at the moment of asking. Touches from the
// receiver are mapped onto it and cursor reports are made relative to it; the capture
// side answers (it knows which monitor a run captures), tests give a fixed one.
namespace castora {

struct ScreenArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int x, int y) const { return x >= left && y >= top && x - left < width && y - top < height; }
  bool operator==(const ScreenArea&) const = default;
};

class CapturedScreen {
 public:
  virtual ~CapturedScreen() = default;
  // Asked at each touch and each cursor report, from the session's threads; an empty
  // area when the display cannot be read.
  virtual ScreenArea CapturedArea() = 0;
};

}  // namespace castora
