// This PC's IPv4 address: the first non-loopback adapter's, else the host name's, else
// the loopback address.
#include "platform/adapters.h"
#include "platform/name_lookup.h"
#include "platform/socket.h"
#include "resolver_headers.h"

namespace castora {
namespace {
constexpr int kHostNameLookupTimeoutMs = 3000;
constexpr size_t kHostNameCapacity = 256;
constexpr const char* kLoopbackAddress = "127.0.0.1";
}  // namespace

std::string ThisPcIPv4() {
  for (const auto& a : ListAdapters()) {
    if (!a.loopback && a.ipv4 != 0) return net::FormatIPv4(a.ipv4);
  }
  char host[kHostNameCapacity] = {};
  uint32_t address = 0;
  if (gethostname(host, sizeof host - 1) == 0 && net::LookUpIPv4(host, &address, kHostNameLookupTimeoutMs))
    return net::FormatIPv4(ntohl(address));
  return kLoopbackAddress;
}

}  // namespace castora
