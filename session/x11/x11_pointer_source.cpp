/*
 * Asks the X server where the pointer is, over a connection opened in Create and closed by the
 * destructor; a mutex keeps queries on that connection from overlapping.
 */
#include "session/x11/x11_pointer_source.h"

#include <X11/Xlib.h>

namespace castora {

std::unique_ptr<X11PointerSource> X11PointerSource::Create(const char* displayName) {
  Display* display = XOpenDisplay(displayName);
  if (!display) return nullptr;
  return std::unique_ptr<X11PointerSource>(new X11PointerSource(display));
}

X11PointerSource::~X11PointerSource() { XCloseDisplay(static_cast<Display*>(display_)); }

bool X11PointerSource::PointerPosition(int* x, int* y) {
  std::lock_guard<std::mutex> lock(mutex_);
  Display* display = static_cast<Display*>(display_);
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  // The root window is queried, so rootX and rootY are desktop pixels. On failure *x and *y keep
  // their old values.
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
    return false;  // the pointer is on another screen of the display
  *x = rootX;
  *y = rootY;
  return true;
}

}  // namespace castora
