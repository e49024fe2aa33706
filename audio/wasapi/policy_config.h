#pragma once
// Makes an endpoint the default playback device through the Windows policy-configuration
// object, the only way a program has to do so. Its class is not registered on every
// system (Wine has none).
#include <windows.h>
#include <mmdeviceapi.h>

namespace castora::wasapi {

enum class PolicyResult { Done, NoPolicyObject, Refused };

// The roles a default playback device has: the console (system sounds, most programs),
// multimedia, and communications (call applications follow this one).
inline constexpr ERole kDefaultDeviceRoles[] = {eConsole, eMultimedia, eCommunications};

// Sets the endpoint as the default device for one role.
PolicyResult SetDefaultEndpointForRole(const wchar_t* endpointId, ERole role);

}  // namespace castora::wasapi
