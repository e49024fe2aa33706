#include "platform/hardware_h264_encoder.h"

namespace castora {

// The hardware encoder of kind 3 is a Windows Media Foundation transform; this system
// has none, and there is nothing to ask.
bool HardwareH264EncoderPresent() { return false; }
void StartHardwareEncoderProbe() {}
int HardwareEncoderEnumerations() { return 0; }
void ForgetHardwareEncoderProbe() {}

}  // namespace castora
