// Reads the left-hand modifier keys from the X server's key map: the toolkit's modifier
// flags do not tell the left Alt from the right one.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "ui/dialogs/qt/left_modifier_keys.h"

namespace castora {

namespace {
Display* KeymapDisplay() {
  static Display* display = XOpenDisplay(nullptr);  // kept for the process's life
  return display;
}

bool KeyDown(Display* display, const char keys[32], KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
}
}  // namespace

LeftModifierKeys QueryLeftModifierKeys() {
  Display* display = KeymapDisplay();
  if (!display) return {};
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return LeftModifierKeys{KeyDown(display, keys, XK_Control_L), KeyDown(display, keys, XK_Shift_L),
                          KeyDown(display, keys, XK_Alt_L)};
}

}  // namespace castora
