#pragma once
// The input-injection seam: absolute pointer moves over the primary screen (0..65535
// on each axis) and the left and right buttons. XTest implements it on X11
// (session/x11/); tests record the calls.
namespace castora {

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  virtual void MoveAbsolute(int x, int y) = 0;  // 0..65535 across the primary screen
  virtual void LeftDown() = 0;
  virtual void LeftUp() = 0;
  virtual void RightDown() = 0;
  virtual void RightUp() = 0;
  // Primary screen size in pixels, as the injector read it when it was created.
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
};

}  // namespace castora
