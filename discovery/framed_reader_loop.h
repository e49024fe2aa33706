#pragma once
// The reader loop both clients run on their connection: read frames while the running
// flag is set and hand each whole message on. A read that fails ends the connection:
// the stream has no markers to find the next frame by, so after a length that cannot be
// trusted, a body that broke off or a length that did not arrive (the peer closed, the
// connection failed, or a time-out left part of it unread) the reader's place in the
// stream is lost. The loop then shuts the connection down and returns, and its owner
// sees the connection as ended (the owner's Stop clears the flag and wakes the read).
#include <atomic>
#include <cstdint>
#include <functional>

#include "discovery/message_frame.h"

namespace castora {

// How often a reader without a connection looks at its running flag.
constexpr int kFramedReadRetryMs = 20;

struct FramedReaderCallbacks {
  std::function<void(const uint8_t* data, size_t size)> onMessage;
  // Called after every read attempt with its status (for the clients' own traces); may be empty.
  std::function<void(FrameStatus status)> onRead;
};

enum class FramedReaderEnd {
  kStopped,          // the running flag was cleared
  kConnectionEnded,  // a read failed; the connection has been shut down
};

// s may be kInvalidSocket (the connect failed): the loop then only waits for the stop.
FramedReaderEnd RunFramedReader(net::SocketHandle s, const std::atomic<bool>& running,
                                const FramedReaderCallbacks& callbacks);

}  // namespace castora
