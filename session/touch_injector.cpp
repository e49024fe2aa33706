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

// Nearest integer of numerator / denominator for a non-negative numerator and a
// positive denominator.
int RoundedQuotient(int64_t numerator, int64_t denominator) {
  return static_cast<int>((numerator + denominator / 2) / denominator);
}

int Clamped(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

double Distance(int dx, int dy) {
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

}  // namespace

TouchInjector::TouchInjector(InputInjector& injector, CapturedScreen& screen, Clock now)
    : injector_(injector), screen_(screen), now_(now ? std::move(now) : Clock(&TimeOfDayMs)) {}

void TouchInjector::InjectTouch(const proto::TouchPoint& point) {
  area_ = screen_.CapturedArea();
  if (area_.Empty()) return;
  const Point pixels{RoundedQuotient(int64_t{point.x} * area_.width, proto::kTouchUnits),
                     RoundedQuotient(int64_t{point.y} * area_.height, proto::kTouchUnits)};
  const Point absolute{RoundedQuotient(int64_t{pixels.x} * kAbsoluteRange, area_.width),
                       RoundedQuotient(int64_t{pixels.y} * kAbsoluteRange, area_.height)};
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
    MoveTo(absolute);
    return;
  }
  if (ElapsedMs(now, gesture_.downTime) > kLongPressMs) {
    if (longPress_) return;
    longPress_ = true;
    MoveTo(absolute);
    injector_.RightDown();
    injector_.RightUp();
    return;
  }
  if (longPress_) return;
  if (Distance(pixels.x - gesture_.downPixels.x, pixels.y - gesture_.downPixels.y) > kDragDistancePx) {
    dragging_ = true;
    MoveTo(gesture_.downAbsolute);
    injector_.LeftDown();
    MoveTo(absolute);
  }
}

void TouchInjector::OnRelease(Point absolute, uint32_t now) {
  if (longPress_) {
    // the right click of this contact has been sent; nothing more
  } else if (dragging_) {
    MoveTo(absolute);
    injector_.LeftUp();
  } else {
    Point at = absolute;
    if (Distance(absolute.x - gesture_.lastTapAbsolute.x, absolute.y - gesture_.lastTapAbsolute.y) < kTapSnapAbsolute &&
        ElapsedMs(now, gesture_.lastTapTime) < kTapSnapMs)
      at = gesture_.lastTapAbsolute;
    MoveTo(at);
    injector_.LeftDown();
    injector_.LeftUp();
    gesture_.lastTapAbsolute = at;
    gesture_.lastTapTime = now;
  }
  dragging_ = false;
  longPress_ = false;
  contact_ = false;
}

// Points past the monitor's edge (the receiver's 8191 rounds onto the last pixel's far
// side; coordinates above 8191 are not clamped on the wire) stay on the monitor shown.
void TouchInjector::MoveTo(Point absolute) {
  const int x = RoundedQuotient(int64_t{absolute.x} * area_.width, kAbsoluteRange);
  const int y = RoundedQuotient(int64_t{absolute.y} * area_.height, kAbsoluteRange);
  injector_.MoveTo(area_.left + Clamped(x, 0, area_.width - 1), area_.top + Clamped(y, 0, area_.height - 1));
}

}  // namespace castora
