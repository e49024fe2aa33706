/*
 * Reads the Windows performance counter and its ticks per second, which stay constant while the
 * system runs and are fetched once.
 */
#include "platform/perf_clock.h"

#include <windows.h>

namespace castora {

int64_t PerfCounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int64_t PerfCounterFrequency() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  return frequency;
}

}  // namespace castora
