#pragma once
// The encode size of a run and the choice between the generic and the GPU path.
#include "capture/screen_rect.h"

namespace castora {

// 1: 352x240, 2: 480x360, 3: 858x480, 4: 1280x720, any other: 1920x1080.
ScreenSize TargetSizeForResolutionCode(int resolutionCode);

// The smaller of screen and target, width and height chosen independently (the
// aspect ratio is not kept, nothing is rounded).
ScreenSize EncodeSizeFor(int screenWidth, int screenHeight, int resolutionCode);

// The Intel GPU path runs only on Windows 10, for screens up to 1920x1080 with
// hardware acceleration on and a resolution code that asks for no scaling.
bool IntelPathApplies(int screenWidth, int screenHeight, bool hardwareAcceleration, int resolutionCode,
                      bool systemIsWindows10);

// Whether this system is Windows 10 (never, on this build).
bool SystemIsWindows10();

}  // namespace castora
