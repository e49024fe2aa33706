#pragma once
// Dialog timers on a clock the test moves on: a timer fires when Advance passes its due
// time, in the order of their due times, so a test sees a 6-second wait without waiting.
#include <functional>
#include <map>

#include "ui/dialogs/dialog_timers.h"

namespace castora::testing {

class ManualDialogTimers : public DialogTimers {
 public:
  void Start(int timerId, int periodMs, std::function<void()> fire) override {
    periodMs = periodMs > 0 ? periodMs : 1;  // a zero period fires once per step, as an idle timer would
    timers_[timerId] = Timer{nowMs_ + periodMs, periodMs, std::move(fire)};
  }
  void Stop(int timerId) override { timers_.erase(timerId); }

  bool Running(int timerId) const { return timers_.count(timerId) != 0; }
  long long NowMs() const { return nowMs_; }

  // Moves the clock on by ms, firing every timer that falls due on the way (a periodic
  // timer as often as its period fits).
  void Advance(long long ms) {
    const long long target = nowMs_ + ms;
    for (;;) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.dueMs <= target && (due == timers_.end() || it->second.dueMs < due->second.dueMs)) due = it;
      }
      if (due == timers_.end()) break;
      nowMs_ = due->second.dueMs;
      due->second.dueMs += due->second.periodMs;
      std::function<void()> fire = due->second.fire;  // the call may stop or restart it
      fire();
    }
    nowMs_ = target;
  }

 private:
  struct Timer {
    long long dueMs;
    int periodMs;
    std::function<void()> fire;
  };
  std::map<int, Timer> timers_;
  long long nowMs_ = 0;
};

}  // namespace castora::testing
