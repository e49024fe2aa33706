#pragma once
// Polls a condition for up to three seconds (or the time given); true as soon as it holds.
#include <chrono>
#include <thread>

namespace castora::test {

template <typename Pred>
bool EventuallyWithin(std::chrono::milliseconds limit, Pred pred) {
  for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += std::chrono::milliseconds(10)) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

template <typename Pred>
bool Eventually(Pred pred) {
  return EventuallyWithin(std::chrono::milliseconds(3000), pred);
}

}  // namespace castora::test
