#pragma once
// Turns the receiver's touch frames into mouse input: a tap is a left click (snapped
// onto the previous tap when close in place and time, so double-clicks work), a contact
// that moves more than 50 px within 600 ms is a left-button drag, a contact held longer
// than 600 ms is one right click. One contact point only. Called on the touch reader
// thread only, so it holds no lock.
//
// Positions are mapped onto the monitor being captured (the picture the receiver shows),
// read at each frame, so a resolution change or a moved monitor while sharing is
// followed at once. Each step rounds to the nearest unit, so a pixel the receiver names
// comes back as that pixel.
#include <cstdint>
#include <functional>

#include "session/captured_screen.h"
#include "session/input_injector.h"
#include "session/touch_frame.h"

namespace castora {

class TouchInjector {
 public:
  using Clock = std::function<uint32_t()>;  // milliseconds, time of day by default

  TouchInjector(InputInjector& injector, CapturedScreen& screen, Clock now = {});

  void InjectTouch(const proto::TouchPoint& point);

  static constexpr double kDragDistancePx = 50.0;
  static constexpr uint32_t kLongPressMs = 600;
  static constexpr double kTapSnapAbsolute = 2184.0;
  static constexpr uint32_t kTapSnapMs = 1000;
  static constexpr int kAbsoluteRange = 65536;

 private:
  struct Point {
    int x = 0;
    int y = 0;
  };
  struct GestureRecord {
    Point downAbsolute;
    Point downPixels;
    uint32_t downTime = 0;
    Point lastTapAbsolute;
    uint32_t lastTapTime = 0;
  };

  void OnContact(Point pixels, Point absolute, uint32_t now);
  void OnRelease(Point absolute, uint32_t now);
  // Absolute units over the area of this frame to a desktop pixel inside it.
  void MoveTo(Point absolute);

  InputInjector& injector_;
  CapturedScreen& screen_;
  Clock now_;
  ScreenArea area_;  // the captured monitor as read for the current frame
  GestureRecord gesture_;
  bool dragging_ = false;
  bool longPress_ = false;
  bool contact_ = false;
};

}  // namespace castora
