// A send that a stop can end, on the system's wait for room and its send that never waits.
#include <chrono>

#include "platform/socket.h"

namespace castora::net {

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kRoomWaitSliceMs = 50;
// After a stop the rest of a buffer begun goes on while the peer takes bytes; it is given
// up when the peer takes nothing for the first bound, or the rest is not out by the second.
constexpr auto kStalledAfterStop = std::chrono::milliseconds(300);
constexpr auto kFinishAfterStop = std::chrono::milliseconds(2000);
}  // namespace

SendResult SendAllUnlessStopped(SocketHandle s, const void* data, size_t length, const StopFlag& stop) {
  const char* p = static_cast<const char*>(data);
  bool begun = false;
  bool stopSeen = false;
  Clock::time_point stoppedAt, lastProgress;
  while (length > 0) {
    if (!stopSeen && stop.load()) {
      if (!begun) return SendResult::kStopped;
      stopSeen = true;
      stoppedAt = lastProgress = Clock::now();
    }
    if (stopSeen) {
      const Clock::time_point now = Clock::now();
      if (now - lastProgress >= kStalledAfterStop || now - stoppedAt >= kFinishAfterStop) return SendResult::kStopped;
    }
    const long n = SendAvailable(s, p, length);
    if (n < 0) return SendResult::kFailed;
    if (n > 0) {
      begun = true;
      p += n;
      length -= static_cast<size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (WaitWritable(s, kRoomWaitSliceMs) < 0) return SendResult::kFailed;
  }
  return SendResult::kSent;
}

}  // namespace castora::net
