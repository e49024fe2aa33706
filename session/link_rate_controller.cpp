/*
 * Keeps a video bitrate in step with link feedback. Start resets all state and has to come first,
 * since Observe changes nothing while the ceiling is zero. Observe then sorts a sample into
 * behind, clear or in between, and lowers, raises or keeps the bitrate; a drop also delays the
 * next rise.
 */
#include "session/link_rate_controller.h"

#include <algorithm>

namespace castora {

void LinkRateController::Start(int ceilingBps, int64_t nowMs) {
  ceiling_ = ceilingBps > 0 ? ceilingBps : 0;
  // The outer min keeps the floor at or below the ceiling, as std::clamp requires: 8,000,000 gives
  // 800,000, while 100,000 gives 100,000.
  floor_ = std::min(ceiling_, std::max(ceiling_ / kFloorDivisor, kFloorMinimum));
  bitrate_ = ceiling_;
  lastDropMs_ = lastRiseMs_ = nowMs;
  clearSinceMs_ = -1;
  dropped_ = false;
}

int LinkRateController::Clamp(int64_t bps) const {
  return static_cast<int>(std::clamp<int64_t>(bps, floor_, ceiling_));
}

int LinkRateController::Observe(const LinkSample& s) {
  if (ceiling_ <= 0) return bitrate_;
  // Milliseconds of video at the present bitrate that wait in the socket.
  const int64_t queuedMs = s.queuedBytes < 0 ? 0 : s.queuedBytes * 8 * 1000 / std::max(bitrate_, 1);
  const bool behind = queuedMs > kBehindMs || s.sendMs > kBehindMs;
  const bool clear = queuedMs < kClearMs && s.sendMs < kClearMs;
  if (behind) {
    clearSinceMs_ = -1;
    // dropped_ lets the first drop through even within kDropGapMs of Start, which also sets
    // lastDropMs_.
    if (dropped_ && s.nowMs - lastDropMs_ < kDropGapMs) return bitrate_;
    int64_t next = static_cast<int64_t>(bitrate_) * kDropPercent / 100;
    // From 8,000,000 the percentage step gives 5,600,000; with 4,000,000 delivered, 3,400,000 is
    // lower and wins.
    if (s.deliveredBps > 0) next = std::min(next, s.deliveredBps * kDeliveredPercent / 100);
    bitrate_ = Clamp(next);
    lastDropMs_ = s.nowMs;
    dropped_ = true;
    return bitrate_;
  }
  if (!clear) {
    clearSinceMs_ = -1;
    return bitrate_;
  }
  if (clearSinceMs_ < 0) clearSinceMs_ = s.nowMs;
  if (bitrate_ < ceiling_ && s.nowMs - clearSinceMs_ >= kRiseAfterMs && s.nowMs - lastRiseMs_ >= kRiseAfterMs &&
      s.nowMs - lastDropMs_ >= kRiseAfterMs) {
    bitrate_ = Clamp(static_cast<int64_t>(bitrate_) * kRisePercent / 100);
    lastRiseMs_ = s.nowMs;
  }
  return bitrate_;
}

}  // namespace castora
