#include "reverse/rev_touch.h"

namespace castora {
namespace {

int ScaleAxis(int coordinate, int area) {
  // A window smaller than its frame has no drawing area; everything maps to the edge.
  if (area <= 0) return coordinate <= 0 ? 0 : kRevTouchMax;
  int64_t scaled = static_cast<int64_t>(coordinate) * kRevTouchScale / area;
  if (scaled < 0) return 0;
  if (scaled >= kRevTouchScale) return kRevTouchMax;
  return static_cast<int>(scaled);
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

RevTouchPoint ScaleRevTouch(int16_t x, int16_t y, int windowWidth, int windowHeight) {
  return {ScaleAxis(x, windowWidth - kRevTouchFrameWidth),
          ScaleAxis(y, windowHeight - kRevTouchFrameHeight)};
}

RevTouchFrame BuildRevTouchFrame(uint8_t action, int16_t x, int16_t y, int windowWidth,
                                 int windowHeight, uint32_t timeOfDayMs) {
  RevTouchPoint point = ScaleRevTouch(x, y, windowWidth, windowHeight);
  RevTouchFrame frame{};
  PutLe32(&frame[0], kRevTouchMarker);
  PutLe32(&frame[4], kRevTouchFrameLength);
  PutLe32(&frame[8], timeOfDayMs);
  frame[12] = 1;
  frame[13] = action == kRevTouchPress ? kRevTouchPress : kRevTouchRelease;
  frame[14] = 1;
  PutLe16(&frame[15], static_cast<uint32_t>(point.x));
  PutLe16(&frame[17], static_cast<uint32_t>(point.y));
  return frame;
}

}  // namespace castora
