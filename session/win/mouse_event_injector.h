#pragma once
// Input injection on Windows with mouse_event: the pointer moved with absolute
// coordinates over the whole virtual desktop (so a point of any monitor, not only the
// primary one, can be reached) and the left and right buttons.
#include "session/input_injector.h"

namespace castora {

// The absolute coordinate (0 to 65535) that the system maps back onto the given desktop
// pixel. The system takes absolute a to pixel origin + floor(a * extent / 65536) (or the
// nearest pixel), so the smallest a of that pixel, ceil((pixel - origin) * 65536 / extent),
// lands on it either way. Pixels outside origin .. origin + extent - 1 are held at its edges.
int AbsoluteMouseCoordinate(int pixel, int origin, int extent);

class MouseEventInjector : public InputInjector {
 public:
  void MoveTo(int x, int y) override;  // desktop pixels
  void LeftDown() override;
  void LeftUp() override;
  void RightDown() override;
  void RightUp() override;
};

}  // namespace castora
