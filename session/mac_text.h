#pragma once
// The MAC text the sender announces: the hardware address of the first network adapter
// (loopback left out) whose IPv4 address is not 0.0.0.0, as "%02X" bytes joined by ":".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/adapters.h"

namespace castora::proto {

std::string MacTextFrom(const std::vector<AdapterInfo>& adapters);
// The SET_MAC payload: the text when it fits in 12 bytes, otherwise all zero.
std::array<uint8_t, 12> MacPayload(const std::string& macText);

}  // namespace castora::proto
