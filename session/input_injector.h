#pragma once
// The input-injection seam: the pointer moved to a point of the desktop (pixels, the
// coordinates of the display's monitor rectangles) and the left and right buttons.
// XTest implements it on X11 (session/x11/); tests record the calls.
namespace castora {

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  virtual void MoveTo(int x, int y) = 0;  // desktop pixels
  virtual void LeftDown() = 0;
  virtual void LeftUp() = 0;
  virtual void RightDown() = 0;
  virtual void RightUp() = 0;
};

}  // namespace castora
