#include "audio/pulse/own_virtual_device.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace castora {
namespace {
constexpr size_t kMaxPidDigits = 9;
}  // namespace

std::string OwnVirtualDeviceName(pid_t owner) { return kOwnDeviceNamePrefix + std::to_string(static_cast<long>(owner)); }

pid_t OwnerOfVirtualDevice(const std::string& name) {
  const size_t prefix = std::strlen(kOwnDeviceNamePrefix);
  if (name.compare(0, prefix, kOwnDeviceNamePrefix) != 0) return 0;
  const std::string digits = name.substr(prefix);
  if (digits.empty() || digits.size() > kMaxPidDigits || digits[0] == '0') return 0;
  pid_t pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool IsLeftoverVirtualDevice(const std::string& name) {
  const pid_t owner = OwnerOfVirtualDevice(name);
  if (owner == 0 || owner == getpid()) return false;
  return kill(owner, 0) != 0 && errno == ESRCH;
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
