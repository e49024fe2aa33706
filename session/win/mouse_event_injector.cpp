/*
 * Drives the Windows pointer through mouse_event, turning desktop pixels into absolute units over
 * the bounds of the virtual desktop, whose origin can be negative.
 */
#include "session/win/mouse_event_injector.h"

#include <windows.h>

#include <cstdint>

namespace castora {
namespace {
constexpr int64_t kAbsoluteRange = 65536;
constexpr int kAbsoluteMax = 65535;
}  // namespace

int AbsoluteMouseCoordinate(int pixel, int origin, int extent) {
  // GetSystemMetrics gives 0 on failure, and extent is the divisor below.
  if (extent <= 0) return 0;
  int64_t offset = static_cast<int64_t>(pixel) - origin;
  if (offset < 0) offset = 0;
  if (offset > extent - 1) offset = extent - 1;
  // Rounds up, in 64 bits. For extent 1920, pixel 1 gives (65536 + 1919) / 1920 = 35, which maps
  // back to 1.03, pixel 1; 34 would map to 0.99, pixel 0.
  const int64_t absolute = (offset * kAbsoluteRange + extent - 1) / extent;
  // Matters only for extents above 65536, where the last pixel rounds up to 65536.
  return static_cast<int>(absolute > kAbsoluteMax ? kAbsoluteMax : absolute);
}

// The virtual desktop is read at each move: monitors may be added or moved while sharing.
void MouseEventInjector::MoveTo(int x, int y) {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
              static_cast<DWORD>(AbsoluteMouseCoordinate(x, left, width)),
              static_cast<DWORD>(AbsoluteMouseCoordinate(y, top, height)), 0, 0);
}

void MouseEventInjector::LeftDown() { mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0); }
void MouseEventInjector::LeftUp() { mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0); }
void MouseEventInjector::RightDown() { mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0); }
void MouseEventInjector::RightUp() { mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0); }

}  // namespace castora
