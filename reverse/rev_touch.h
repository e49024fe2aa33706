#pragma once
// Reverse-touch frames: mouse input on the windowed player window, sent back to the
// receiver as 19-byte touch frames in units of 1/8192 of the drawing area.
#include <array>
#include <cstdint>

namespace castora {

constexpr uint8_t kRevTouchPress = 7;    // pressed, or moved while pressed
constexpr uint8_t kRevTouchRelease = 4;
constexpr uint32_t kRevTouchMarker = 0xFF55AA00u;
constexpr uint32_t kRevTouchFrameLength = 19;
constexpr int kRevTouchScale = 8192;
constexpr int kRevTouchMax = 8191;
// The outer window rectangle less border and caption gives the drawing area.
constexpr int kRevTouchFrameWidth = 22;
constexpr int kRevTouchFrameHeight = 57;

using RevTouchFrame = std::array<uint8_t, kRevTouchFrameLength>;

struct RevTouchPoint {
  int x = 0;
  int y = 0;
  bool operator==(const RevTouchPoint&) const = default;
};

// Client coordinates (signed 16-bit) to 0..8191 on both axes.
RevTouchPoint ScaleRevTouch(int16_t x, int16_t y, int windowWidth, int windowHeight);

// The frame for one mouse action at client coordinates x, y.
RevTouchFrame BuildRevTouchFrame(uint8_t action, int16_t x, int16_t y, int windowWidth,
                                 int windowHeight, uint32_t timeOfDayMs);

}  // namespace castora
