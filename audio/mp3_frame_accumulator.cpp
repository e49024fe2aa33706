#include "audio/mp3_frame_accumulator.h"

#include <cstring>

namespace castora {
namespace {
// The padding bit: bit 1 of the header's third byte (bit 17 of the first four bytes read
// as a little-endian word).
constexpr uint8_t kPaddingBit = 0x02;
constexpr uint32_t kPaddingByte = 2;
}  // namespace

bool Mp3FrameAccumulator::Append(const uint8_t* bytes, uint32_t n) {
  if (n > Free()) return false;
  if (n == 0) return true;
  std::memcpy(buffer_ + fill_, bytes, n);
  fill_ += n;
  return true;
}

void Mp3FrameAccumulator::Rebase(uint32_t baseTimestamp) {
  baseTimestamp_ = baseTimestamp;
  frameCounter_ = 0;
}

uint32_t Mp3FrameAccumulator::NextFrameLength() const {
  if (fill_ < kHeaderBytes) return 0;
  return (buffer_[kPaddingByte] & kPaddingBit) ? kPaddedFrameBytes : kFrameBytes;
}

uint32_t Mp3FrameAccumulator::CutFrame(uint8_t* out, int32_t* timestamp) {
  const uint32_t length = NextFrameLength();
  if (length == 0 || fill_ < length) return 0;
  std::memcpy(out, buffer_, length);
  fill_ -= length;
  std::memmove(buffer_, buffer_ + length, fill_);
  const double offsetMs = static_cast<double>(frameCounter_) * kSamplesPerFrame / kOutputRateKHz;
  // Truncated to whole milliseconds, then wrapped to 32 bits like the clock it comes from.
  const auto ms = static_cast<int64_t>(static_cast<double>(baseTimestamp_) + offsetMs);
  *timestamp = static_cast<int32_t>(static_cast<uint32_t>(ms));
  ++frameCounter_;
  return length;
}

}  // namespace castora
