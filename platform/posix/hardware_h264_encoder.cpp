#include "platform/hardware_h264_encoder.h"

namespace castora {

// The hardware encoder of kind 3 is a Windows Media Foundation transform; this system
// has none.
bool HardwareH264EncoderPresent() { return false; }

}  // namespace castora
