#include "capture/video_encoder.h"

namespace castora {

// The hardware encoder of kind 3 is a Media Foundation transform: this system has none.
std::unique_ptr<VideoEncoder> MakeHardwareEncoder() { return nullptr; }

}  // namespace castora
