/*
 * Makes X11 the benchmark's screen source, under the name "x11".
 */
#include "bench/capture/screen_source.h"

#include "capture/x11/x11_capture_platform.h"

namespace castora::bench {

const char* const kScreenSourceName = "x11";
std::shared_ptr<CapturePlatform> MakeScreenSource() { return MakeX11CapturePlatform(); }

}  // namespace castora::bench
