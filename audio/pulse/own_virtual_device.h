#pragma once
// Castora's own virtual playback device as it is marked on the sound server, so that a
// later Castora can put things back after one that ended without doing so itself (a
// crash, a kill). Its name carries the owner's process id; a property identifies the
// owner fully (audio/pulse/owner_identity.h), and the owner's connection to the server
// carries the same property for as long as the device exists; another property names the
// device that was the default before it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace castora {

inline constexpr const char* kOwnDeviceNamePrefix = "castora_virtual_";
inline constexpr const char* kRestoreDefaultProperty = "castora.restore_default";
inline constexpr const char* kOwnerProperty = "castora.owner";

std::string OwnVirtualDeviceName(pid_t owner);

// The owner's process id in an own device's name; 0 when the name is not one.
pid_t OwnerOfVirtualDevice(const std::string& name);

// True when the device is an own device left by a Castora that has ended: its name and
// owner property agree, and the owner has provably ended here, or (where that cannot be
// proved: another pid namespace, another machine) none of the server's clients carries
// the owner's identity any more. owner: the device's owner property; connectedOwners:
// the owner properties of the clients connected to the server.
bool IsLeftoverVirtualDevice(const std::string& name, const std::string& owner,
                             const std::vector<std::string>& connectedOwners);

// True for names made only of letters, digits, '.', '-' and '_': the only names the
// sound server gives its devices, and safe inside a module argument.
bool IsPlainDeviceName(const std::string& name);

}  // namespace castora
