#pragma once
// The encode size of a run.
#include "capture/screen_rect.h"

namespace castora {

// 1: 352x240, 2: 480x360, 3: 858x480, 4: 1280x720, any other: 1920x1080.
ScreenSize TargetSizeForResolutionCode(int resolutionCode);

// The smaller of screen and target, width and height chosen independently (the
// aspect ratio is not kept, nothing is rounded).
ScreenSize EncodeSizeFor(int screenWidth, int screenHeight, int resolutionCode);

}  // namespace castora
