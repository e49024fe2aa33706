#pragma once
// Polls a condition for up to three seconds; true as soon as it holds.
#include <chrono>
#include <thread>

namespace castora::test {

template <typename Pred>
bool Eventually(Pred pred) {
  for (int i = 0; i < 300; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

}  // namespace castora::test
