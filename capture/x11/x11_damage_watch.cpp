/*
 * Keeps an XDamage object on the root window and two server-side regions: the watched rectangle
 * and a scratch region for what was drawn. Start creates all three, TakeChange moves the damage
 * into the scratch region and clips it to the rectangle, and Stop frees them.
 */
#include "capture/x11/x11_damage_watch.h"

namespace castora {

bool X11DamageWatch::Start(const ScreenRect& rect) {
  Stop();
  if (!connection_.Alive()) return false;
  Display* d = connection_.display();
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(d, &eventBase, &errorBase) || !XFixesQueryExtension(d, &eventBase, &errorBase)) {
    return false;
  }
  XRectangle area{static_cast<short>(rect.left), static_cast<short>(rect.top),
                  static_cast<unsigned short>(rect.Width()), static_cast<unsigned short>(rect.Height())};
  const bool ok = connection_.Checked([&] {
    damage_ = XDamageCreate(d, connection_.Root(), XDamageReportNonEmpty);
    parts_ = XFixesCreateRegion(d, nullptr, 0);
    area_ = XFixesCreateRegion(d, &area, 1);
    return damage_ != 0 && parts_ != 0 && area_ != 0;
  });
  // Stop frees whichever of the three were created before the failure.
  if (!ok) Stop();
  return ok;
}

void X11DamageWatch::Stop() {
  // A lost connection can take no requests, so then only the ids are cleared.
  if (connection_.Alive()) {
    Display* d = connection_.display();
    if (damage_) XDamageDestroy(d, damage_);
    if (parts_) XFixesDestroyRegion(d, parts_);
    if (area_) XFixesDestroyRegion(d, area_);
  }
  damage_ = 0;
  parts_ = area_ = 0;
}

bool X11DamageWatch::TakeChange() {
  if (!damage_ || !connection_.Alive()) return true;
  Display* d = connection_.display();
  int count = 0;
  XRectangle* rects = nullptr;
  const bool ok = connection_.CheckedReply([&] {
    // Subtracting with None moves the whole damage into parts_ and leaves it empty, which also
    // lets the next drawing raise a new report.
    XDamageSubtract(d, damage_, None, parts_);
    XFixesIntersectRegion(d, parts_, parts_, area_);
    rects = XFixesFetchRegion(d, parts_, &count);
    return rects != nullptr;
  });
  if (rects) XFree(rects);
  // The reports only say that something was drawn; the region above says where.
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
  }
  // A failed fetch counts as a change; drawing only outside the rectangle leaves an empty
  // intersection, so count is 0 and the answer is false.
  return !ok || count > 0;
}

}  // namespace castora
