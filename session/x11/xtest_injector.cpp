/*
 * Sends pointer moves and button changes to the X server as synthetic XTest events, over a
 * connection held from Create until destruction.
 */
#include "session/x11/xtest_injector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace castora {

namespace {
constexpr unsigned int kLeftButton = 1;
constexpr unsigned int kRightButton = 3;
}  // namespace

std::unique_ptr<XTestInjector> XTestInjector::Create(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (!display) return nullptr;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // A server may lack the extension, so it is checked before an object exists; nothing owns the
  // connection yet, hence the explicit close.
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::unique_ptr<XTestInjector>(new XTestInjector(display));
}

XTestInjector::~XTestInjector() { XCloseDisplay(static_cast<Display*>(display_)); }

void XTestInjector::MoveTo(int x, int y) {
  auto* d = static_cast<Display*>(display_);
  // The last argument is a delay in milliseconds; CurrentTime is 0, so the move is not delayed.
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  // Xlib buffers requests; without the flush the event could wait for a later call.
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
