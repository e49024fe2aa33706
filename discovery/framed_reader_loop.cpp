#include "discovery/framed_reader_loop.h"

#include <chrono>
#include <thread>
#include <vector>

#include "platform/trace.h"

namespace castora {

void RunFramedReader(net::SocketHandle s, const std::atomic<bool>& running, const FramedReaderCallbacks& callbacks) {
  SocketByteSource source(s);
  std::vector<uint8_t> body;
  while (running.load()) {
    uint32_t announced = 0;
    FrameStatus status = s == net::kInvalidSocket ? FrameStatus::kNoLength : ReadFrame(source, body, &announced);
    if (callbacks.onRead) callbacks.onRead(status);
    switch (status) {
      case FrameStatus::kMessage:
        callbacks.onMessage(body.data(), body.size());
        continue;
      case FrameStatus::kTooLong:
        // Without a trustworthy length the stream can't be followed any further.
        TraceF("frame too long:%u\n", announced);
        net::ShutdownSocket(s);
        break;
      case FrameStatus::kBodyFailed:
        TraceWrite("recv out2\n");
        break;
      case FrameStatus::kNoLength:
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kFramedReadRetryMs));
  }
}

}  // namespace castora
