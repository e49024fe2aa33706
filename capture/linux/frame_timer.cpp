#include "capture/frame_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace castora {

uint32_t FramePeriodMs(uint32_t frameRate) {
  const uint32_t rate = frameRate == 0 ? 1 : frameRate;
  const uint32_t period = 1000 / rate;
  return period == 0 ? 1 : period;
}

FrameTimer::~FrameTimer() { Close(); }

bool FrameTimer::Start(uint32_t periodMs) {
  Close();
  fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (fd_ < 0) return false;
  itimerspec spec{};
  spec.it_value.tv_nsec = 1;  // due at once
  spec.it_interval.tv_sec = periodMs / 1000;
  spec.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1'000'000L;
  return timerfd_settime(fd_, 0, &spec, nullptr) == 0;
}

uint64_t FrameTimer::Wait() {
  if (fd_ < 0) return 0;
  uint64_t ticks = 0;
  for (;;) {
    const ssize_t n = read(fd_, &ticks, sizeof ticks);
    if (n == static_cast<ssize_t>(sizeof ticks)) return ticks;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

void FrameTimer::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace castora
