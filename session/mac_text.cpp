/*
 * Formats an adapter's hardware address as text and packs such text into a fixed-size payload.
 */
#include "session/mac_text.h"

#include <cstdio>
#include <cstring>

#include "session/receiver_protocol.h"

namespace castora::proto {

std::string MacTextFrom(const std::vector<AdapterInfo>& adapters) {
  for (const AdapterInfo& a : adapters) {
    if (a.loopback || a.ipv4 == 0) continue;
    std::string text;
    for (size_t i = 0; i < a.mac.size(); ++i) {
      char part[4];
      std::snprintf(part, sizeof part, "%02X", a.mac[i]);
      if (i) text += ':';
      text += part;
    }
    return text;
  }
  return {};
}

std::array<uint8_t, 12> MacPayload(const std::string& macText) {
  std::array<uint8_t, 12> payload{};
  // Six address bytes would give 17 characters, over the limit, so the payload stays zero; exactly
  // 12 characters fill it with no terminator.
  if (macText.size() <= kMacTextMaxBytes) std::memcpy(payload.data(), macText.data(), macText.size());
  return payload;
}

}  // namespace castora::proto
