/*
 * Grows a packet's buffer on demand and frees it when owned.
 */
#include "session/data_packet.h"

#include <cstdlib>

namespace castora {

DataPacket::~DataPacket() {
  if (ownsBuffer) std::free(buffer);
}

bool DataPacket::Reserve(uint32_t n) {
  if (capacity >= n && buffer) return true;
  if (n > UINT32_MAX - kReserveSlack) return false;
  void* grown = std::realloc(buffer, static_cast<size_t>(n) + kReserveSlack);
  if (!grown) return false;
  buffer = static_cast<uint8_t*>(grown);
  // The block may have moved, so data is derived again and pointers taken earlier are stale.
  data = buffer + headroom;
  capacity = n;
  ownsBuffer = 1;
  return true;
}

}  // namespace castora
