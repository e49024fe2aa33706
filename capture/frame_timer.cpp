/*
 * Converts a frame rate to a timer period; rates above 1000 give 1 ms.
 */
#include "capture/frame_timer.h"

namespace castora {

uint32_t FramePeriodMs(uint32_t frameRate) {
  const uint32_t rate = frameRate == 0 ? 1 : frameRate;
  const uint32_t period = 1000 / rate;
  return period == 0 ? 1 : period;
}

}  // namespace castora
