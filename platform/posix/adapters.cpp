/*
 * Lists the machine's IPv4 interfaces and finds a display name for the current user. The interface
 * list is built in two passes over one getifaddrs result: the first makes an entry per interface
 * name, the second adds hardware addresses by matching names.
 */
#include "platform/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "platform/socket.h"

namespace castora {

std::vector<AdapterInfo> ListAdapters() {
  std::vector<AdapterInfo> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    bool seen = false;
    for (const auto& a : adapters) seen = seen || a.name == it->ifa_name;
    if (seen) continue;  // first IPv4 address of each interface
    AdapterInfo info;
    info.name = it->ifa_name;
    info.ipv4 = ntohl(reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr);
    if (it->ifa_netmask) info.netmask = ntohl(reinterpret_cast<sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr);
    info.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
    adapters.push_back(info);
  }
  // A separate pass, so the order of AF_PACKET and AF_INET entries does not matter. Interfaces
  // without an IPv4 entry find no match here.
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    for (auto& a : adapters) {
      if (a.name == it->ifa_name && ll->sll_halen >= 6) std::memcpy(a.mac.data(), ll->sll_addr, 6);
    }
  }
  freeifaddrs(list);
  return adapters;
}


std::string UserDisplayName() {
  const passwd* pw = getpwuid(getuid());
  if (pw) {
    // "Full Name,Room 5" gives "Full Name"; an empty first part falls through to the login name.
    if (pw->pw_gecos && pw->pw_gecos[0] && pw->pw_gecos[0] != ',') {
      std::string gecos = pw->pw_gecos;
      return gecos.substr(0, gecos.find(','));
    }
    if (pw->pw_name && pw->pw_name[0]) return pw->pw_name;
  }
  return "user";
}

}  // namespace castora
