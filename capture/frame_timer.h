#pragma once
// The periodic tick of the capture thread: the first tick comes at once, then one every
// period; ticks that pass while nobody waits are merged into one.
#include <cstdint>

namespace castora {

// 1000 / frame rate in whole milliseconds (16 at 60, 142 at 7). A frame rate of 0 is
// taken as 1 and the period is never below 1 ms.
uint32_t FramePeriodMs(uint32_t frameRate);

class FrameTimer {
 public:
  FrameTimer() = default;
  ~FrameTimer();
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  bool Start(uint32_t periodMs);
  // Blocks until the next tick; returns the number of ticks merged into it, at least 1
  // where the system does not count them (0 on error).
  uint64_t Wait();
  void Close();

 private:
  static constexpr std::intptr_t kNoTimer = -1;
  std::intptr_t timer_ = kNoTimer;  // the system's timer (a file descriptor on Linux)
};

}  // namespace castora
