#pragma once
// The X11 display named by DISPLAY as the capture platform: monitors from XRandR, the
// MIT-SHM back end as the fast path, XGetImage as the fallback, the pointer from XFixes.
// This header carries no X11 types.
#include <memory>

#include "capture/capture_platform.h"

namespace castora {
std::shared_ptr<CapturePlatform> MakeX11CapturePlatform();
}  // namespace castora
