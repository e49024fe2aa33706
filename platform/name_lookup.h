#pragma once
// Looking up a host's IPv4 address with a time limit (the system's resolver has none).
#include <cstdint>
#include <string>

namespace castora::net {

// Dotted text is taken as it stands; a name is resolved, waiting at most timeout_ms.
// The address is in network order, as a socket address wants it.
bool LookUpIPv4(const std::string& host, uint32_t* network_order, int timeout_ms);

}  // namespace castora::net
