/*
 * Limits a run's picture to the chosen resolution, so a screen is shrunk but never enlarged.
 */
#include "capture/encode_size.h"

#include <algorithm>

namespace castora {

ScreenSize TargetSizeForResolutionCode(int resolutionCode) {
  switch (resolutionCode) {
    case 1: return {352, 240};
    case 2: return {480, 360};
    case 3: return {858, 480};
    case 4: return {1280, 720};
    default: return {1920, 1080};
  }
}

ScreenSize EncodeSizeFor(int screenWidth, int screenHeight, int resolutionCode) {
  const ScreenSize target = TargetSizeForResolutionCode(resolutionCode);
  // An 800 x 600 screen with code 3 gives 800 x 480.
  return {std::min(screenWidth, target.width), std::min(screenHeight, target.height)};
}

}  // namespace castora
