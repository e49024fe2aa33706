#pragma once
// The reader loop both clients run on their connection: read frames while the running
// flag is set, hand each whole message on, shut the connection down on a length that
// cannot be trusted, and after a failed read wait a little before trying again (the
// owner's Stop clears the flag and wakes the read).
#include <atomic>
#include <cstdint>
#include <functional>

#include "discovery/message_frame.h"

namespace castora {

constexpr int kFramedReadRetryMs = 20;

struct FramedReaderCallbacks {
  std::function<void(const uint8_t* data, size_t size)> onMessage;
  // Called after every read attempt with its status (for the clients' own traces); may be empty.
  std::function<void(FrameStatus status)> onRead;
};

// s may be kInvalidSocket (the connect failed): the loop then only waits for the stop.
void RunFramedReader(net::SocketHandle s, const std::atomic<bool>& running, const FramedReaderCallbacks& callbacks);

}  // namespace castora
