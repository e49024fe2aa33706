/*
 * Supplies stream bytes from a socket or from memory, giving either the full count or failure.
 */
#include "session/byte_reader.h"

#include <cstring>

namespace castora::proto {

ReadExactFn SocketReader(net::SocketHandle socket) {
  return [socket](void* into, size_t n) { return net::RecvExact(socket, into, n); };
}

bool MemoryReader::Read(void* into, size_t n) {
  if (n > Remaining()) {
    // A short read uses up the rest, so later non-empty reads fail too.
    position_ = bytes_.size();
    return false;
  }
  if (n) std::memcpy(into, bytes_.data() + position_, n);
  position_ += n;
  return true;
}

}  // namespace castora::proto
