#pragma once
// The machine's network adapters (the role of the IP Helper adapter list): for each
// interface with an IPv4 address, its first address, netmask and hardware address.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace castora {

struct AdapterInfo {
  std::string name;
  uint32_t ipv4 = 0;      // host order
  uint32_t netmask = 0;   // host order
  std::array<uint8_t, 6> mac{};
  bool loopback = false;
};

// In the order the system lists them; the loopback interface included.
std::vector<AdapterInfo> ListAdapters();

// This PC's IPv4 address as dotted text: the first non-loopback IPv4 address of the
// adapters, else the host name's address, else "127.0.0.1".
std::string ThisPcIPv4();

// The user's display name: the passwd entry's full name (GECOS up to the first comma),
// else the login name, else "user".
std::string UserDisplayName();

}  // namespace castora
