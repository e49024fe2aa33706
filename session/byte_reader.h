#pragma once
// Where the stream readers take their bytes from: a function that fills exactly n
// bytes or fails (a socket's blocking receive in the program, a byte string in tests).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/socket.h"

namespace castora::proto {

using ReadExactFn = std::function<bool(void* into, size_t n)>;

ReadExactFn SocketReader(net::SocketHandle socket);

// Reads from a byte string, as a peer would have sent it; fails past the end.
class MemoryReader {
 public:
  explicit MemoryReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Read(void* into, size_t n);
  ReadExactFn Fn() { return [this](void* into, size_t n) { return Read(into, n); }; }
  size_t Remaining() const { return bytes_.size() - position_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace castora::proto
