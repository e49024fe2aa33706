/*
 * Reads the IPv4 adapters from the IP Helper API and turns them into AdapterInfo records, leaving
 * out those without an address. An empty list also stands for a failed query.
 */
#include "platform/adapters.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "platform/socket.h"

namespace castora {
namespace {
constexpr size_t kMacLength = 6;
constexpr int kMaxAdapterQueries = 3;  // the list may grow between the size query and the read

uint32_t ParseOrZero(const char* text) {
  uint32_t value = 0;
  return net::ParseIPv4(text, &value) ? value : 0;
}
}  // namespace

std::vector<AdapterInfo> ListAdapters() {
  std::vector<AdapterInfo> adapters;
  ULONG size = 0;
  std::vector<unsigned char> buffer;
  DWORD rc = ERROR_BUFFER_OVERFLOW;
  // The first try offers room for one adapter. When that is too small, GetAdaptersInfo puts the
  // needed byte count in size and the next try allocates it.
  for (int attempt = 0; attempt < kMaxAdapterQueries && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size > 0 ? size : sizeof(IP_ADAPTER_INFO));
    size = static_cast<ULONG>(buffer.size());
    rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return adapters;  // ERROR_NO_DATA: no adapter besides loopback
  for (auto* it = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); it; it = it->Next) {
    AdapterInfo info;
    info.name = it->AdapterName;
    info.ipv4 = ParseOrZero(it->IpAddressList.IpAddress.String);
    info.netmask = ParseOrZero(it->IpAddressList.IpMask.String);
    if (it->AddressLength >= kMacLength) std::memcpy(info.mac.data(), it->Address, kMacLength);
    info.loopback = it->Type == MIB_IF_TYPE_LOOPBACK;
    if (info.ipv4 == 0) continue;  // an adapter without an IPv4 address
    adapters.push_back(info);
  }
  return adapters;
}


}  // namespace castora
