#include "session/win/cursor_position_source.h"

#include <windows.h>

namespace castora {

bool CursorPositionSource::PointerPosition(int* x, int* y) {
  POINT p{};
  if (!GetCursorPos(&p)) return false;  // e.g. while the secure desktop is shown
  *x = p.x;
  *y = p.y;
  return true;
}

}  // namespace castora
