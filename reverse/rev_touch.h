#pragma once
// Reverse-touch frames: mouse input on the windowed player window, sent back to the
// receiver as 19-byte touch frames in units of 1/8192 of the drawing area, which is the
// window's whole client area (the picture is stretched over it).
#include <array>
#include <cstdint>

namespace castora {

constexpr uint8_t kRevTouchPress = 7;    // pressed, or moved while pressed
constexpr uint8_t kRevTouchRelease = 4;
constexpr uint32_t kRevTouchMarker = 0xFF55AA00u;
constexpr uint32_t kRevTouchFrameLength = 19;
constexpr int kRevTouchScale = 8192;
constexpr int kRevTouchMax = 8191;

using RevTouchFrame = std::array<uint8_t, kRevTouchFrameLength>;

struct RevTouchPoint {
  int x = 0;
  int y = 0;
  bool operator==(const RevTouchPoint&) const = default;
};

// A position in the client area (as the window system gives it, fractions included) to
// 0..8191 on both axes; positions outside the area are held at its edges.
RevTouchPoint ScaleRevTouch(double x, double y, int clientWidth, int clientHeight);

// The frame for one mouse action at client coordinates x, y.
RevTouchFrame BuildRevTouchFrame(uint8_t action, double x, double y, int clientWidth, int clientHeight,
                                 uint32_t timeOfDayMs);

}  // namespace castora
