/*
 * Fakes key events over one X connection, opened on first use and shared by the functions here; a
 * missing display or unknown key name becomes keycode 0, which means no key.
 */
#include "x_test_keys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace castora::testing {

namespace {
Display* TestDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}
KeyCode Code(const char* name) {
  Display* d = TestDisplay();
  const KeySym sym = XStringToKeysym(name);
  return d && sym != NoSymbol ? XKeysymToKeycode(d, sym) : 0;
}
}  // namespace

bool XTestKeysAvailable() {
  int event = 0, error = 0, major = 0, minor = 0;
  return TestDisplay() && XTestQueryExtension(TestDisplay(), &event, &error, &major, &minor);
}

bool HasKey(const char* name) { return Code(name) != 0; }

void SetKey(const char* name, bool down) {
  if (const KeyCode code = Code(name)) {
    XTestFakeKeyEvent(TestDisplay(), code, down ? True : False, 0);
    // Flushes the request out of Xlib's buffer and waits until the server has processed it.
    XSync(TestDisplay(), False);
  }
}

}  // namespace castora::testing
