#pragma once
// Touch frames (19 bytes, little-endian): marker 00 AA 55 FF, total length, time of
// day, 1, action (7 contact, other values release), 1, x and y in 1/8192 of the screen.
#include <array>
#include <cstdint>

#include "session/byte_reader.h"
#include "session/receiver_protocol.h"

namespace castora::proto {

using TouchFrameBytes = std::array<uint8_t, kTouchFrameSize>;

struct TouchPoint {
  uint8_t action = 0;
  uint16_t x = 0;
  uint16_t y = 0;
};

TouchFrameBytes BuildTouchFrame(uint32_t timeOfDayMs, uint8_t action, uint16_t x, uint16_t y);
TouchPoint TouchPointOf(const uint8_t* frame);  // a complete frame of at least 19 bytes

enum class TouchReadResult {
  kFrame,        // a complete frame: point filled
  kNoFrame,      // the first four bytes could not be read
  kShortFrame,   // a frame of 13 to 18 bytes, read whole and dropped; the next one follows
  kBrokenFrame,  // the frame broke off or its length was out of range: where the next
                 // frame starts is unknown
};

// Reads one frame: marker, length, time and byte 12 as separate reads, then the rest
// of the length. Lengths outside 13..64 are not read further; a frame shorter than 19
// bytes is read and dropped.
TouchReadResult ReadTouchFrame(const ReadExactFn& read, TouchPoint* point);

}  // namespace castora::proto
