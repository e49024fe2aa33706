#pragma once
// Framing of the query-server and manager messages on a TCP stream: a 4-byte big-endian
// length N, then N bytes of one finished FlatBuffers buffer. A message is sent as one
// block of N + 4 bytes.
//
// A length above kMaxFrameLength cannot be trusted to find the next frame, so the
// reader reports it as kTooLong and the caller shuts the connection down (the stream
// cannot be resynchronised without message boundaries). A length of 0 is an empty
// buffer, which the verifier then rejects.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/socket.h"

namespace castora {

constexpr size_t kFrameLengthSize = 4;
constexpr uint32_t kMaxFrameLength = 1u << 20;  // 1 MiB

// A stream that reads exactly the asked number of bytes or fails.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual bool ReadExact(void* data, size_t length) = 0;
};

class SocketByteSource : public ByteSource {
 public:
  explicit SocketByteSource(net::SocketHandle s) : socket_(s) {}
  bool ReadExact(void* data, size_t length) override { return net::RecvExact(socket_, data, length); }

 private:
  net::SocketHandle socket_;
};

class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool ReadExact(void* data, size_t length) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

enum class FrameStatus {
  kMessage,     // body holds one whole buffer of the announced length
  kNoLength,    // the length could not be read (connection closed or failed)
  kBodyFailed,  // the length arrived, the body did not
  kTooLong,     // the announced length is above kMaxFrameLength
};

// Reads one frame. On kTooLong, *announced holds the length that was refused.
FrameStatus ReadFrame(ByteSource& source, std::vector<uint8_t>& body, uint32_t* announced = nullptr);

// The bytes of one frame: the 4-byte big-endian length, then the buffer.
std::vector<uint8_t> FrameBytes(const uint8_t* buffer, size_t size);

// Sends one frame with a single send of size + 4 bytes. False when the socket is invalid,
// the buffer is above kMaxFrameLength or the send fails (traced "sendData err\n").
bool SendFrame(net::SocketHandle s, const uint8_t* buffer, size_t size);

}  // namespace castora
