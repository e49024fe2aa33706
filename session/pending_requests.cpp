/*
 * Matches responses to waiting callers by request code. Expect lists a shared record; Complete and
 * CancelAll mark records, unlink them and wake the waiters, while Wait and Cancel unlink from the
 * caller's side. One mutex guards the list and the flags.
 */
#include "session/pending_requests.h"

namespace castora {

PendingRequests::Ticket PendingRequests::Expect(uint8_t code) {
  auto record = std::make_shared<Record>();
  record->code = code;
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(record);
  return record;
}

std::optional<proto::CommandPacket> PendingRequests::Wait(const Ticket& ticket, std::chrono::milliseconds limit) {
  if (!ticket) return std::nullopt;
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is tested before sleeping, so a response that came before Wait is still found.
  completed_.wait_for(lock, limit, [&] { return ticket->done || ticket->cancelled; });
  // Needed after a time-out; a completed or cancelled record is already unlinked.
  records_.remove(ticket);
  if (!ticket->done) return std::nullopt;
  return ticket->response;
}

void PendingRequests::Cancel(const Ticket& ticket) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.remove(ticket);
}

void PendingRequests::Complete(const proto::CommandPacket& response) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = records_.begin(); it != records_.end();) {
    if ((*it)->code == proto::AnsweredCodeOf(response)) {
      (*it)->done = true;
      (*it)->response = response;
      it = records_.erase(it);
    } else {
      ++it;
    }
  }
  completed_.notify_all();
}

void PendingRequests::CancelAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Waiters hold their own shared pointer, so the flag stays readable after the list is cleared.
  for (auto& r : records_) r->cancelled = true;
  records_.clear();
  completed_.notify_all();
}

size_t PendingRequests::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_.size();
}

}  // namespace castora
