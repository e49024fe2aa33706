#include "session/touch_injector.h"

#include <cmath>

#include "platform/time_of_day.h"

namespace castora {
namespace {

constexpr int64_t kDayMs = 86'400'000;

// Milliseconds from then to now on the time-of-day clock, across midnight too.
int64_t ElapsedMs(uint32_t now, uint32_t then) {
  int64_t d = static_cast<int64_t>(now) - static_cast<int64_t>(then);
  return d < 0 ? d + kDayMs : d;
}

double Distance(int dx, int dy) {
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

}  // namespace

TouchInjector::TouchInjector(InputInjector& injector, Clock now)
    : injector_(injector),
      now_(now ? std::move(now) : Clock(&TimeOfDayMs)),
      screenWidth_(injector.ScreenWidth()),
      screenHeight_(injector.ScreenHeight()) {}

void TouchInjector::InjectTouch(const proto::TouchPoint& point) {
  if (screenWidth_ <= 0 || screenHeight_ <= 0) return;
  Point pixels{point.x * screenWidth_ / proto::kTouchUnits, point.y * screenHeight_ / proto::kTouchUnits};
  Point absolute{pixels.x * kAbsoluteRange / screenWidth_, pixels.y * kAbsoluteRange / screenHeight_};
  uint32_t now = now_();
  if (point.action == proto::kTouchActionContact)
    OnContact(pixels, absolute, now);
  else
    OnRelease(absolute, now);
}

void TouchInjector::OnContact(Point pixels, Point absolute, uint32_t now) {
  if (!contact_) {
    gesture_.downAbsolute = absolute;
    gesture_.downPixels = pixels;
    gesture_.downTime = now;
    contact_ = true;
    return;
  }
  if (dragging_) {
    injector_.MoveAbsolute(absolute.x, absolute.y);
    return;
  }
  if (ElapsedMs(now, gesture_.downTime) > kLongPressMs) {
    if (longPress_) return;
    longPress_ = true;
    injector_.MoveAbsolute(absolute.x, absolute.y);
    injector_.RightDown();
    injector_.RightUp();
    return;
  }
  if (longPress_) return;
  if (Distance(pixels.x - gesture_.downPixels.x, pixels.y - gesture_.downPixels.y) > kDragDistancePx) {
    dragging_ = true;
    injector_.MoveAbsolute(gesture_.downAbsolute.x, gesture_.downAbsolute.y);
    injector_.LeftDown();
    injector_.MoveAbsolute(absolute.x, absolute.y);
  }
}

void TouchInjector::OnRelease(Point absolute, uint32_t now) {
  if (longPress_) {
    // the right click of this contact has been sent; nothing more
  } else if (dragging_) {
    injector_.MoveAbsolute(absolute.x, absolute.y);
    injector_.LeftUp();
  } else {
    Point at = absolute;
    if (Distance(absolute.x - gesture_.lastTapAbsolute.x, absolute.y - gesture_.lastTapAbsolute.y) < kTapSnapAbsolute &&
        ElapsedMs(now, gesture_.lastTapTime) < kTapSnapMs)
      at = gesture_.lastTapAbsolute;
    injector_.MoveAbsolute(at.x, at.y);
    injector_.LeftDown();
    injector_.LeftUp();
    gesture_.lastTapAbsolute = at;
    gesture_.lastTapTime = now;
  }
  dragging_ = false;
  longPress_ = false;
  contact_ = false;
}

}  // namespace castora
