#pragma once
// The hardware H.264 encoder transforms Media Foundation offers: asynchronous, hardware
// and locally registered ones, sorted and filtered by the system's preference, any
// input, output video/H.264. Media Foundation must be started.
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>

namespace castora {

// The activation objects (release each, free the array with CoTaskMemFree).
HRESULT EnumHardwareH264Encoders(IMFActivate*** activates, UINT32* count);

// Media Foundation's version word of the start-up call (SDK 2, API 0x70).
constexpr ULONG kMediaFoundationVersion = 0x20070;

}  // namespace castora
