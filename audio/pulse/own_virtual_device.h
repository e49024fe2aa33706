#pragma once
// Castora's own virtual playback device as it is marked on the sound server. Its name
// carries the owner's process id, and a property names the device that was the default
// before it, so that a later Castora can put things back after one that ended without
// doing so itself (a crash, a kill).
#include <sys/types.h>

#include <string>

namespace castora {

inline constexpr const char* kOwnDeviceNamePrefix = "castora_virtual_";
inline constexpr const char* kRestoreDefaultProperty = "castora.restore_default";

std::string OwnVirtualDeviceName(pid_t owner);

// The owner's process id in an own device's name; 0 when the name is not one.
pid_t OwnerOfVirtualDevice(const std::string& name);

// True when the device is Castora's own and its owner is no longer running.
bool IsLeftoverVirtualDevice(const std::string& name);

// True for names made only of letters, digits, '.', '-' and '_': the only names the
// sound server gives its devices, and safe inside a module argument.
bool IsPlainDeviceName(const std::string& name);

}  // namespace castora
