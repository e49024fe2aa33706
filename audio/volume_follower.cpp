/*
 * Turns each volume notice into two separately stored values, the level and the gain.
 */
#include "audio/volume_follower.h"

namespace castora {

void IAEPVC::OnNotify(const DeviceVolume& volume) {
  scalar_.store(volume.linear, std::memory_order_relaxed);
  gain_.store(volume.monitorCarriesVolume ? 1.0f : volume.linear, std::memory_order_relaxed);
}

}  // namespace castora
