#pragma once
// Tells whether anything was drawn inside a rectangle of the root window since the last
// look, from the X server's damage reports (XDamage).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include "capture/screen_rect.h"
#include "capture/x11/x11_connection.h"

namespace castora {

class X11DamageWatch {
 public:
  explicit X11DamageWatch(X11Connection& connection) : connection_(connection) {}
  ~X11DamageWatch() { Stop(); }
  X11DamageWatch(const X11DamageWatch&) = delete;
  X11DamageWatch& operator=(const X11DamageWatch&) = delete;

  // Starts watching the rectangle (root coordinates); false when the server has no
  // damage reports (then nothing is ever known to be unchanged).
  bool Start(const ScreenRect& rect);
  void Stop();
  bool Watching() const { return damage_ != 0; }
  // True when something inside the rectangle was drawn since the last call or Start
  // (also when it cannot be told); the reports start anew from here.
  bool TakeChange();

 private:
  X11Connection& connection_;
  Damage damage_ = 0;
  XserverRegion parts_ = 0;
  XserverRegion area_ = 0;
};

}  // namespace castora
