/*
 * Builds and reads back the device names that carry a process id, and judges whether a device was
 * left behind by its owner. That judgement weighs the name, the owner text and the list of
 * connected owners, and goes no further unless the two process ids agree.
 */
#include "audio/pulse/own_virtual_device.h"

#include <algorithm>
#include <cstring>

#include "audio/pulse/owner_identity.h"

namespace castora {
namespace {
// Nine digits reach at most 999,999,999, so the sum in OwnerOfVirtualDevice stays inside a 32-bit
// pid_t.
constexpr size_t kMaxPidDigits = 9;
}  // namespace

std::string OwnVirtualDeviceName(pid_t owner) { return kOwnDeviceNamePrefix + std::to_string(static_cast<long>(owner)); }

pid_t OwnerOfVirtualDevice(const std::string& name) {
  const size_t prefix = std::strlen(kOwnDeviceNamePrefix);
  if (name.compare(0, prefix, kOwnDeviceNamePrefix) != 0) return 0;
  const std::string digits = name.substr(prefix);
  // A leading zero is refused, so "castora_virtual_0412" is not taken for process 412.
  if (digits.empty() || digits.size() > kMaxPidDigits || digits[0] == '0') return 0;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool IsLeftoverVirtualDevice(const std::string& name, const std::string& owner,
                             const std::vector<std::string>& connectedOwners) {
  ProcessIdentity identity;
  // A name that is not ours gives 0, which no parsed pid equals, since parsing demands a positive
  // one.
  if (!ParseProcessIdentity(owner, &identity) || identity.pid != OwnerOfVirtualDevice(name)) return false;
  switch (LivenessOf(identity)) {
    case OwnerLiveness::Ended:
      return true;
    case OwnerLiveness::Running:
      return false;
    case OwnerLiveness::NotProvable:
      // The owner made the device on a connection that lasts as long as the device: with
      // that connection gone, no one is left to remove it.
      return std::find(connectedOwners.begin(), connectedOwners.end(), owner) == connectedOwners.end();
  }
  return false;
}

bool IsPlainDeviceName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

}  // namespace castora
