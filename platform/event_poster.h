#pragma once
// The event-poster seam: "post message M with word parameter W and long parameter L"
// to one window. Workers never touch windows; they report through a poster bound to
// the window that should hear them. Posting never blocks and never fails loudly.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace castora {

struct PostedEvent {
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  bool operator==(const PostedEvent&) const = default;
};

class EventPoster {
 public:
  virtual ~EventPoster() = default;
  virtual void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

// A thread-safe queue of posted events, for tests and for headless front ends.
class QueueEventPoster : public EventPoster {
 public:
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // Waits for the next event (any), removing it.
  std::optional<PostedEvent> WaitNext(std::chrono::milliseconds timeout);
  // Waits until an event with this message (and word parameter, unless omitted) has
  // been posted; removes it and every event before it. Returns false on time-out.
  bool WaitFor(uint32_t message, std::optional<uintptr_t> wparam, std::chrono::milliseconds timeout);
  // Everything posted so far and not yet taken, oldest first; the queue is emptied.
  std::vector<PostedEvent> Drain();
  // Every event ever posted, oldest first (not emptied by the waits).
  std::vector<PostedEvent> History() const;
  // How many events with this message and word parameter were ever posted.
  size_t CountPosted(uint32_t message, uintptr_t wparam) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PostedEvent> pending_;
  std::vector<PostedEvent> history_;
};

}  // namespace castora
