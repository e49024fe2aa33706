#pragma once
// The Windows desktop as the capture platform: the monitors from EnumDisplayMonitors
// (the primary one first), desktop duplication as the fast path from Windows 8 on, GDI
// as the fallback, the pointer from the cursor functions or the duplication. This
// header carries no Windows types.
#include <memory>

#include "capture/capture_platform.h"

namespace castora {
std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform();
}  // namespace castora
