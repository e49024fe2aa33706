/*
 * Builds touch frames: both axes are scaled and clamped separately, then the fields are written
 * byte by byte, low byte first, whatever the machine's own byte order.
 */
#include "reverse/rev_touch.h"

#include <cmath>

namespace castora {
namespace {

int ScaleAxis(double coordinate, int area) {
  // A window without a client area (minimised to nothing) maps everything to the edge.
  if (area <= 0) return coordinate <= 0 ? 0 : kRevTouchMax;
  // At a width of 444, position 222 gives 222 * 8192 / 444 = 4096; position 444 gives 8192 and is
  // held at 8191 below.
  const double scaled = std::floor(coordinate * kRevTouchScale / area);
  if (!(scaled >= 0)) return 0;  // NaN too
  if (scaled >= kRevTouchScale) return kRevTouchMax;
  return static_cast<int>(scaled);
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// 0xFF55AA00 is stored as 00 AA 55 FF.
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

RevTouchPoint ScaleRevTouch(double x, double y, int clientWidth, int clientHeight) {
  return {ScaleAxis(x, clientWidth), ScaleAxis(y, clientHeight)};
}

RevTouchFrame BuildRevTouchFrame(uint8_t action, double x, double y, int clientWidth, int clientHeight,
                                 uint32_t timeOfDayMs) {
  RevTouchPoint point = ScaleRevTouch(x, y, clientWidth, clientHeight);
  RevTouchFrame frame{};
  PutLe32(&frame[0], kRevTouchMarker);
  PutLe32(&frame[4], kRevTouchFrameLength);
  PutLe32(&frame[8], timeOfDayMs);
  frame[12] = 1;
  // Every action other than a press goes out as a release.
  frame[13] = action == kRevTouchPress ? kRevTouchPress : kRevTouchRelease;
  frame[14] = 1;
  PutLe16(&frame[15], static_cast<uint32_t>(point.x));
  PutLe16(&frame[17], static_cast<uint32_t>(point.y));
  return frame;
}

}  // namespace castora
