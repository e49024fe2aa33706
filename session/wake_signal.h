#pragma once
// Wakes one waiting thread when something it serves has changed: a queue it reads was
// filled, or a command or stop was given. A notice given while nobody waits is kept for
// the next wait, so none is lost between a thread's last look and its wait.
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace castora {

class WakeSignal {
 public:
  void Notify() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ = true;
    }
    changed_.notify_all();
  }
  // Returns at once when a notice came since the last wait returned; takes the notice.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_.fetch_add(1);
    changed_.wait(lock, [&] { return pending_; });
    waiting_.fetch_sub(1);
    pending_ = false;
  }
  bool Waiting() const { return waiting_.load() > 0; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;
  std::atomic<int> waiting_{0};
};

}  // namespace castora
