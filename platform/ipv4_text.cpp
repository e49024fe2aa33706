/*
 * Converts between dotted IPv4 text and a host-order number. Parsing is strict: four decimal parts
 * with nothing before, between or after them but the dots, and *host_order is written only on
 * success.
 */
#include "platform/socket.h"

namespace castora::net {

bool ParseIPv4(const std::string& text, uint32_t* host_order) {
  uint32_t value = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t part = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      part = part * 10 + static_cast<uint32_t>(text[i] - '0');
      // Checked at each digit, so part cannot overflow: "256" fails on its value, "0001" on its
      // fourth digit.
      if (++digits > 3 || part > 255) return false;
      ++i;
    }
    value = (value << 8) | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  if (host_order) *host_order = value;
  return true;
}

std::string FormatIPv4(uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

}  // namespace castora::net
