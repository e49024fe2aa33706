/*
 * Converts between touch points and their little-endian wire frame, and reads such frames from a
 * byte stream. BuildTouchFrame and TouchPointOf share the same byte offsets, so the layout must
 * change in both together.
 */
#include "session/touch_frame.h"

#include "session/command_packet.h"

namespace castora::proto {

TouchFrameBytes BuildTouchFrame(uint32_t timeOfDayMs, uint8_t action, uint16_t x, uint16_t y) {
  TouchFrameBytes f{};
  PutU32LE(&f[0], kTouchMarker);
  PutU32LE(&f[4], kTouchFrameSize);
  PutU32LE(&f[8], timeOfDayMs);
  f[12] = kTouchFixedByte;
  f[kTouchByteAction] = action;
  f[14] = kTouchFixedByte;
  PutU16LE(&f[kTouchByteX], x);
  PutU16LE(&f[kTouchByteY], y);
  return f;
}

TouchPoint TouchPointOf(const uint8_t* frame) {
  TouchPoint p;
  p.action = frame[kTouchByteAction];
  p.x = GetU16LE(&frame[kTouchByteX]);
  p.y = GetU16LE(&frame[kTouchByteY]);
  return p;
}

TouchReadResult ReadTouchFrame(const ReadExactFn& read, TouchPoint* point) {
  std::array<uint8_t, kTouchFrameKeepMax> frame{};
  if (!read(&frame[0], 4)) return TouchReadResult::kNoFrame;
  if (!read(&frame[4], 4) || !read(&frame[8], 4) || !read(&frame[12], 1)) return TouchReadResult::kBrokenFrame;
  uint32_t length = GetU32LE(&frame[4]);
  // Checked before the rest is read: the upper bound keeps that read inside frame, the lower keeps
  // the subtraction from wrapping. A length of 19 leaves 6 bytes.
  if (length < kTouchPrefixSize || length > kTouchFrameKeepMax) return TouchReadResult::kBrokenFrame;
  if (!read(&frame[kTouchPrefixSize], length - kTouchPrefixSize)) return TouchReadResult::kBrokenFrame;
  // The short frame is already consumed; point stays untouched.
  if (length < kTouchFrameSize) return TouchReadResult::kShortFrame;
  *point = TouchPointOf(frame.data());
  return TouchReadResult::kFrame;
}

}  // namespace castora::proto
