#pragma once
// Requests waiting for their response: a caller registers the code before sending,
// then waits at most 2 s. One response completes every waiting record of its code.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "session/command_packet.h"

namespace castora {

class PendingRequests {
 public:
  struct Record;
  using Ticket = std::shared_ptr<Record>;

  static constexpr std::chrono::milliseconds kWaitLimit{2000};

  Ticket Expect(uint8_t code);
  // The response, or nothing after the wait limit (or when the list was cancelled).
  std::optional<proto::CommandPacket> Wait(const Ticket& ticket,
                                           std::chrono::milliseconds limit = kWaitLimit);
  void Cancel(const Ticket& ticket);
  // Completes every record waiting for the packet's answered code.
  void Complete(const proto::CommandPacket& response);
  // Empties the list; waiters return nothing at once.
  void CancelAll();
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable completed_;
  std::list<Ticket> records_;
};

struct PendingRequests::Record {
  uint8_t code = 0;
  bool done = false;
  bool cancelled = false;
  proto::CommandPacket response{};
};

}  // namespace castora
