#pragma once
// Whether this system offers a hardware H.264 encoder (encoder kind 3): the settings
// menu offers that encoder only where one exists. Asked afresh on every call.
namespace castora {
bool HardwareH264EncoderPresent();
}  // namespace castora
