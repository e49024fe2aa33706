#pragma once
// The Windows desktop as the capture platform: the monitors from EnumDisplayMonitors
// (the primary one first), desktop duplication as the fast path, GDI as the fallback, the pointer from the cursor functions or the duplication. This
// header carries no Windows types.
#include <functional>
#include <memory>

#include "capture/capture_platform.h"

namespace castora {

class DesktopDuplication;
// Makes the desktop duplication a fast back end runs on (the system's by default).
using DuplicationFactory = std::function<std::unique_ptr<DesktopDuplication>()>;

std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform();
std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform(DuplicationFactory duplication);

}  // namespace castora
