/*
 * Reads frames on the calling thread into one reused buffer and makes its callbacks there too,
 * until a read fails or the running flag is cleared.
 */
#include "discovery/framed_reader_loop.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/trace.h"

namespace castora {

FramedReaderEnd RunFramedReader(net::SocketHandle s, const std::atomic<bool>& running,
                                const FramedReaderCallbacks& callbacks) {
  if (s == net::kInvalidSocket) {
    while (running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kFramedReadRetryMs));
    // Waiting for the stop keeps a failed connect from being reported as a connection that ended.
    return FramedReaderEnd::kStopped;
  }
  SocketByteSource source(s);
  std::vector<uint8_t> body;
  while (running.load()) {
    uint32_t announced = 0;
    FrameStatus status = ReadFrame(source, body, &announced);
    if (callbacks.onRead) callbacks.onRead(status);
    if (status == FrameStatus::kMessage) {
      // onMessage must be set, as it is called untested, and must copy what it keeps, because the
      // next read reuses body.
      callbacks.onMessage(body.data(), body.size());
      continue;
    }
    if (status == FrameStatus::kTooLong) TraceF("frame too long:%u\n", announced);
    if (status == FrameStatus::kBodyFailed) TraceWrite("recv out2\n");
    // The socket is shut down but not closed; the handle stays with the caller.
    net::ShutdownSocket(s);
    // A read that the owner's Stop broke off is a stop, not an end of the connection.
    return running.load() ? FramedReaderEnd::kConnectionEnded : FramedReaderEnd::kStopped;
  }
  return FramedReaderEnd::kStopped;
}

}  // namespace castora
