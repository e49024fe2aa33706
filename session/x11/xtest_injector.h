#pragma once
// Input injection on X11 through the XTest extension: absolute moves over the primary
// screen (0..65535 mapped to its pixels) and the left and right buttons. The screen
// size is read once, when the injector is created.
#include <memory>
#include <string>

#include "session/input_injector.h"

namespace castora {

class XTestInjector : public InputInjector {
 public:
  // Opens its own connection to the display (null: $DISPLAY). Null when the display
  // cannot be opened or has no XTest extension.
  static std::unique_ptr<XTestInjector> Create(const char* displayName = nullptr);
  ~XTestInjector() override;

  void MoveAbsolute(int x, int y) override;
  void LeftDown() override;
  void LeftUp() override;
  void RightDown() override;
  void RightUp() override;
  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }

 private:
  XTestInjector(void* display, int width, int height) : display_(display), width_(width), height_(height) {}
  void Button(unsigned int button, bool down);
  void* display_;  // Display*
  int width_;
  int height_;
};

}  // namespace castora
