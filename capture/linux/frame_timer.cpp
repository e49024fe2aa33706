/*
 * Implements the frame tick on a Linux timerfd, whose kernel counter gathers the ticks missed
 * between two waits.
 */
#include "capture/frame_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

namespace castora {

FrameTimer::~FrameTimer() { Close(); }

bool FrameTimer::Start(uint32_t periodMs) {
  Close();
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (fd < 0) return false;
  timer_ = fd;
  itimerspec spec{};
  // Zero here would disarm the timer instead of firing it immediately.
  spec.it_value.tv_nsec = 1;  // due at once
  spec.it_interval.tv_sec = periodMs / 1000;
  // Nanoseconds must stay below one second: 1500 ms becomes 1 s and 500,000,000 ns.
  spec.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1'000'000L;
  return timerfd_settime(fd, 0, &spec, nullptr) == 0;
}

uint64_t FrameTimer::Wait() {
  if (timer_ == kNoTimer) return 0;
  uint64_t ticks = 0;
  for (;;) {
    const ssize_t n = read(static_cast<int>(timer_), &ticks, sizeof ticks);
    if (n == static_cast<ssize_t>(sizeof ticks)) return ticks;
    // A signal interrupted the read, so waiting resumes.
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

void FrameTimer::Close() {
  if (timer_ != kNoTimer) close(static_cast<int>(timer_));
  timer_ = kNoTimer;
}

}  // namespace castora
