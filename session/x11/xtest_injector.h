#pragma once
// Input injection on X11 through the XTest extension: the pointer moved to a point of
// the desktop (root window pixels) and the left and right buttons.
#include <memory>

#include "session/input_injector.h"

namespace castora {

class XTestInjector : public InputInjector {
 public:
  // Opens its own connection to the display (null: $DISPLAY). Null when the display
  // cannot be opened or has no XTest extension.
  static std::unique_ptr<XTestInjector> Create(const char* displayName = nullptr);
  ~XTestInjector() override;

  void MoveTo(int x, int y) override;
  void LeftDown() override;
  void LeftUp() override;
  void RightDown() override;
  void RightUp() override;

 private:
  explicit XTestInjector(void* display) : display_(display) {}
  void Button(unsigned int button, bool down);
  void* display_;  // Display*
};

}  // namespace castora
