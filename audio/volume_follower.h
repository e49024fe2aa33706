#pragma once
// IAEPVC: follows the playback device's volume through the sound server's change
// notices. The capture multiplies every sample by Gain(): the device's volume when the
// loopback holds the mix before the volume, 1 when the loopback already carries it, so
// the volume is applied exactly once. The device's mute is not followed.
#include <atomic>

#include "audio/audio_endpoint.h"

namespace castora {

class IAEPVC {
 public:
  // A volume notice (written by the notice side, read by the capture for every chunk).
  void OnNotify(const DeviceVolume& volume);
  // The device's volume level last notified, 0.0 .. 1.0.
  float Scalar() const { return scalar_.load(std::memory_order_relaxed); }
  // The factor the capture applies.
  float Gain() const { return gain_.load(std::memory_order_relaxed); }

 private:
  std::atomic<float> scalar_{1.0f};
  std::atomic<float> gain_{1.0f};
};

}  // namespace castora
