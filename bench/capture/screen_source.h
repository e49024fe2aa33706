#pragma once
// This system's screen as the benchmark's capture source, and the name that picks it on
// the command line.
#include <memory>

#include "capture/capture_platform.h"

namespace castora::bench {

extern const char* const kScreenSourceName;
std::shared_ptr<CapturePlatform> MakeScreenSource();

}  // namespace castora::bench
