#pragma once
// The video bitrate that follows the link: after every video send the sender tells how
// much the video socket holds that the receiver has not acknowledged yet, how long the
// send blocked and what the connection delivered lately. As soon as the link falls
// behind (the socket holds more than a tenth of a second of video, or a send blocked as
// long) the bitrate drops, to below what the link delivered; once the link has kept up
// for a while it rises again, a little at a time, never above the receiver's rate and
// never below a floor.
#include <cstdint>

namespace castora {

struct LinkSample {
  int64_t nowMs = 0;
  int64_t queuedBytes = -1;  // written to the socket, not yet acknowledged (-1: unknown)
  int64_t sendMs = 0;        // how long the send blocked
  int64_t deliveredBps = 0;  // bit/s the connection delivered lately (0: unknown)
};

class LinkRateController {
 public:
  // Behind: this much video waits in the socket, or a send blocked this long.
  static constexpr int64_t kBehindMs = 100;
  // Keeping up: less than this waits and sends return at once…
  static constexpr int64_t kClearMs = 30;
  // …for this long before each rise.
  static constexpr int64_t kRiseAfterMs = 1000;
  // Between two drops, so that the effect of one is seen before the next.
  static constexpr int64_t kDropGapMs = 250;
  static constexpr int kDropPercent = 70;       // of the bitrate
  static constexpr int kDeliveredPercent = 85;  // of what the link delivered
  static constexpr int kRisePercent = 110;
  static constexpr int kFloorDivisor = 10;      // floor: a tenth of the receiver's rate…
  static constexpr int kFloorMinimum = 250'000; // …but not less (bit/s)

  // A new stream at the receiver's rate (bit/s).
  void Start(int ceilingBps, int64_t nowMs);
  // Takes one observation; returns the bitrate to use from now.
  int Observe(const LinkSample& sample);
  int Bitrate() const { return bitrate_; }
  int Floor() const { return floor_; }
  int Ceiling() const { return ceiling_; }

 private:
  int Clamp(int64_t bps) const;
  int ceiling_ = 0;
  int floor_ = 0;
  int bitrate_ = 0;
  int64_t lastDropMs_ = 0;
  int64_t lastRiseMs_ = 0;
  int64_t clearSinceMs_ = -1;
  bool dropped_ = false;
};

}  // namespace castora
