/*
 * Reads and writes length-prefixed messages. ReadFrame pulls the prefix and then the body through
 * a ByteSource, so a socket and a block of memory take the same path. SendFrame checks the size
 * first, then has FrameBytes lay out prefix and buffer in one vector.
 */
#include "discovery/message_frame.h"

#include <cstring>

#include "platform/trace.h"

namespace castora {

bool MemoryByteSource::ReadExact(void* data, size_t length) {
  // Compared by subtraction because pos_ + length could wrap; pos_ never exceeds size_, so the
  // difference cannot underflow.
  if (length > size_ - pos_) {
    pos_ = size_;
    return false;
  }
  if (length > 0) std::memcpy(data, data_ + pos_, length);
  pos_ += length;
  return true;
}

FrameStatus ReadFrame(ByteSource& source, std::vector<uint8_t>& body, uint32_t* announced) {
  uint8_t prefix[kFrameLengthSize];
  if (!source.ReadExact(prefix, sizeof prefix)) return FrameStatus::kNoLength;
  // The prefix bytes 00 00 01 2C give 256 + 44 = 300.
  uint32_t length = (uint32_t{prefix[0]} << 24) | (uint32_t{prefix[1]} << 16) |
                    (uint32_t{prefix[2]} << 8) | uint32_t{prefix[3]};
  if (announced) *announced = length;
  // Tested before the resize, so an announced length cannot make the body grow beyond 1 MiB.
  if (length > kMaxFrameLength) return FrameStatus::kTooLong;
  body.resize(length);
  if (length > 0 && !source.ReadExact(body.data(), length)) {
    body.clear();
    return FrameStatus::kBodyFailed;
  }
  return FrameStatus::kMessage;
}

std::vector<uint8_t> FrameBytes(const uint8_t* buffer, size_t size) {
  std::vector<uint8_t> frame(kFrameLengthSize + size);
  uint32_t n = static_cast<uint32_t>(size);
  frame[0] = static_cast<uint8_t>(n >> 24);
  frame[1] = static_cast<uint8_t>(n >> 16);
  frame[2] = static_cast<uint8_t>(n >> 8);
  frame[3] = static_cast<uint8_t>(n);
  if (size > 0) std::memcpy(frame.data() + kFrameLengthSize, buffer, size);
  return frame;
}

bool SendFrame(net::SocketHandle s, const uint8_t* buffer, size_t size) {
  if (s == net::kInvalidSocket || size > kMaxFrameLength) {
    TraceWrite("sendData err\n");
    return false;
  }
  std::vector<uint8_t> frame = FrameBytes(buffer, size);
  if (!net::SendAll(s, frame.data(), frame.size())) {
    TraceWrite("sendData err\n");
    return false;
  }
  return true;
}

}  // namespace castora
