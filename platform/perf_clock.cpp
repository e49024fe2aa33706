/*
 * Reads the monotonic clock as one tick count, unaffected by wall-clock changes.
 */
#include "platform/perf_clock.h"

#include <ctime>

namespace castora {
int64_t PerfCounterNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanoseconds become 100 ns ticks, so both terms agree only at 10,000,000 ticks per second.
  return static_cast<int64_t>(now.tv_sec) * kPerfCounterFrequency + now.tv_nsec / 100;
}
}  // namespace castora
