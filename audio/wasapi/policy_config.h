#pragma once
// Makes an endpoint the default playback device through the Windows policy-configuration
// object, the only way a program has to do so. Its class is not registered on every
// system (Wine has none).
#include <windows.h>

namespace castora::wasapi {

enum class PolicyResult { Done, NoPolicyObject, Refused };

// Sets the endpoint as the default device for the console role.
PolicyResult SetDefaultEndpointForConsole(const wchar_t* endpointId);

}  // namespace castora::wasapi
