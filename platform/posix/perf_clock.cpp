/*
 * Reads the monotonic clock as a count of 100 ns ticks.
 */
#include "platform/perf_clock.h"

#include <ctime>

namespace castora {
namespace {
constexpr int64_t kTicksPerSecond = 10'000'000;  // 100 ns ticks
}

int64_t PerfCounterNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 2 s and 350 ns give 20,000,003 ticks.
  return static_cast<int64_t>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100;
}

int64_t PerfCounterFrequency() { return kTicksPerSecond; }
}  // namespace castora
