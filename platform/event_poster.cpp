/*
 * Queues posted events for threads that wait on them. Post appends to both pending_ and history_
 * under one mutex; the waits and Drain consume only pending_, so History and CountPosted still see
 * events already taken.
 */
#include "platform/event_poster.h"

#include <algorithm>

namespace castora {

void QueueEventPoster::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back({message, wparam, lparam});
    history_.push_back({message, wparam, lparam});
  }
  // Wakes all waiters, since they may be waiting for different events and a single wake-up could
  // reach one that does not match.
  changed_.notify_all();
}

std::optional<PostedEvent> QueueEventPoster::WaitNext(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate returns at once when an event is already pending and ignores spurious wake-ups.
  if (!changed_.wait_for(lock, timeout, [&] { return !pending_.empty(); })) return std::nullopt;
  PostedEvent e = pending_.front();
  pending_.pop_front();
  return e;
}

bool QueueEventPoster::WaitFor(uint32_t message, std::optional<uintptr_t> wparam,
                               std::chrono::milliseconds timeout) {
  auto matches = [&](const PostedEvent& e) {
    return e.message == message && (!wparam || e.wparam == *wparam);
  };
  std::unique_lock<std::mutex> lock(mutex_);
  bool found = changed_.wait_for(lock, timeout, [&] {
    return std::find_if(pending_.begin(), pending_.end(), matches) != pending_.end();
  });
  if (!found) return false;
  // The lock has been held since the predicate succeeded, so the match is still there. With A, B,
  // C pending, waiting for B removes A and B and leaves C; a time-out removes nothing.
  auto it = std::find_if(pending_.begin(), pending_.end(), matches);
  pending_.erase(pending_.begin(), it + 1);
  return true;
}

std::vector<PostedEvent> QueueEventPoster::Drain() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PostedEvent> out(pending_.begin(), pending_.end());
  pending_.clear();
  return out;
}

std::vector<PostedEvent> QueueEventPoster::History() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}

size_t QueueEventPoster::CountPosted(uint32_t message, uintptr_t wparam) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const PostedEvent& e : history_) n += e.message == message && e.wparam == wparam;
  return n;
}

}  // namespace castora
