#pragma once
// A millisecond clock over a monotonic performance counter, read the way the media
// clocks are read: (float)(counter difference) / frequency * 1000, truncated.
// VideoClock and AudioClock are instances of it, restarted at the start of a run.
#include <atomic>
#include <cstdint>

namespace castora {

// The monotonic counter and its frequency in ticks per second (fixed for the process).
int64_t PerfCounterNow();
int64_t PerfCounterFrequency();

// Milliseconds between two counter readings by the clocks' rule.
inline uint32_t PerfCounterToMs(int64_t start, int64_t now) {
  float ticks = static_cast<float>(now - start);
  return static_cast<uint32_t>(ticks / static_cast<float>(PerfCounterFrequency()) * 1000.0f);
}

class PerfClock {
 public:
  void Start() { start_.store(PerfCounterNow(), std::memory_order_relaxed); }
  uint32_t NowMs() const { return PerfCounterToMs(start_.load(std::memory_order_relaxed), PerfCounterNow()); }

 private:
  std::atomic<int64_t> start_{0};
};

}  // namespace castora
