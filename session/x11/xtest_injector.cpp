#include "session/x11/xtest_injector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace castora {

namespace {
constexpr unsigned int kLeftButton = 1;
constexpr unsigned int kRightButton = 3;
constexpr long kAbsoluteRange = 65536;
}  // namespace

std::unique_ptr<XTestInjector> XTestInjector::Create(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  int screen = DefaultScreen(display);
  int width = DisplayWidth(display, screen);
  int height = DisplayHeight(display, screen);
  return std::unique_ptr<XTestInjector>(new XTestInjector(display, width, height));
}

XTestInjector::~XTestInjector() { XCloseDisplay(static_cast<Display*>(display_)); }

void XTestInjector::MoveAbsolute(int x, int y) {
  auto* d = static_cast<Display*>(display_);
  int px = static_cast<int>(static_cast<long>(x) * width_ / kAbsoluteRange);
  int py = static_cast<int>(static_cast<long>(y) * height_ / kAbsoluteRange);
  // Points outside the screen are limited to it, as the system does for absolute moves.
  px = px < 0 ? 0 : px >= width_ ? width_ - 1 : px;
  py = py < 0 ? 0 : py >= height_ ? height_ - 1 : py;
  XTestFakeMotionEvent(d, DefaultScreen(d), px, py, CurrentTime);
  XFlush(d);
}

void XTestInjector::Button(unsigned int button, bool down) {
  auto* d = static_cast<Display*>(display_);
  XTestFakeButtonEvent(d, button, down ? True : False, CurrentTime);
  XFlush(d);
}

void XTestInjector::LeftDown() { Button(kLeftButton, true); }
void XTestInjector::LeftUp() { Button(kLeftButton, false); }
void XTestInjector::RightDown() { Button(kRightButton, true); }
void XTestInjector::RightUp() { Button(kRightButton, false); }

}  // namespace castora
