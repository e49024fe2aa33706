#pragma once
// Where a dialog window's timers come from: the toolkit's own timers in the program, a
// clock the test moves on in tests. Timer numbers are the window's own.
#include <functional>

namespace castora {

class DialogTimers {
 public:
  virtual ~DialogTimers() = default;
  // Calls fire every periodMs from now on, on the window's thread; starting a running
  // timer starts its period again.
  virtual void Start(int timerId, int periodMs, std::function<void()> fire) = 0;
  virtual void Stop(int timerId) = 0;
};

}  // namespace castora
