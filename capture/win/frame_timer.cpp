#include "capture/frame_timer.h"

#include <windows.h>

#include <chrono>

namespace castora {
namespace {

// An auto-reset waitable timer leaves one signal for ticks that passed while nobody
// waited; the merged ticks are counted from the time since the start.
struct WaitableFrameTimer {
  HANDLE handle = nullptr;
  std::chrono::steady_clock::time_point start;
  std::chrono::milliseconds period{1};
  uint64_t ticksTaken = 0;
};

WaitableFrameTimer* AsTimer(std::intptr_t timer) { return reinterpret_cast<WaitableFrameTimer*>(timer); }

}  // namespace

FrameTimer::~FrameTimer() { Close(); }

bool FrameTimer::Start(uint32_t periodMs) {
  Close();
  HANDLE handle = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  if (!handle) return false;
  auto* timer = new WaitableFrameTimer;
  timer->handle = handle;
  timer->period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
  timer->start = std::chrono::steady_clock::now();
  timer_ = reinterpret_cast<std::intptr_t>(timer);
  LARGE_INTEGER due;
  due.QuadPart = -1;  // relative, one 100-ns unit: due at once
  return SetWaitableTimer(handle, &due, static_cast<LONG>(periodMs), nullptr, nullptr, FALSE) != 0;
}

uint64_t FrameTimer::Wait() {
  if (timer_ == kNoTimer) return 0;
  WaitableFrameTimer* timer = AsTimer(timer_);
  if (WaitForSingleObject(timer->handle, INFINITE) != WAIT_OBJECT_0) return 0;
  const auto elapsed = std::chrono::steady_clock::now() - timer->start;
  const uint64_t due = static_cast<uint64_t>(elapsed / timer->period) + 1;  // the first tick is at the start
  const uint64_t merged = due > timer->ticksTaken ? due - timer->ticksTaken : 1;
  timer->ticksTaken += merged;
  return merged;
}

void FrameTimer::Close() {
  if (timer_ == kNoTimer) return;
  WaitableFrameTimer* timer = AsTimer(timer_);
  CancelWaitableTimer(timer->handle);
  CloseHandle(timer->handle);
  delete timer;
  timer_ = kNoTimer;
}

}  // namespace castora
