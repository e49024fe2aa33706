#pragma once
// Collects the encoder's output bytes and cuts them into whole MP3 frames. With the
// encoder's fixed settings (128 kbit/s, 44,100 Hz, MPEG-1 Layer III) a frame is 417
// bytes, or 418 when the padding bit of its header is set. The buffer always begins at a
// frame header once it holds data. Each cut frame is stamped
// base + counter * 1152 / 44.1 ms.
#include <cstdint>

namespace castora {

class Mp3FrameAccumulator {
 public:
  static constexpr uint32_t kCapacity = 51200;
  static constexpr uint32_t kFrameBytes = 417;
  static constexpr uint32_t kPaddedFrameBytes = 418;
  static constexpr uint32_t kHeaderBytes = 4;
  static constexpr uint32_t kSamplesPerFrame = 1152;
  static constexpr double kOutputRateKHz = 44.1;

  // Appends n bytes. Refuses (false, nothing appended) when they would not fit: the
  // buffer is never written past its end.
  bool Append(const uint8_t* bytes, uint32_t n);
  // Drops every waiting byte (a new encoder starts a new stream); base and counter stay.
  void DropBytes() { fill_ = 0; }
  // A new base time: the counter restarts at 0.
  void Rebase(uint32_t baseTimestamp);

  // Length of the frame at the start of the buffer as its header's padding bit says,
  // or 0 when fewer than the header's 4 bytes are waiting.
  uint32_t NextFrameLength() const;
  // Moves the first whole frame into out (room for kPaddedFrameBytes bytes), stamps it and
  // advances the counter. Returns its length, or 0 (nothing moved) when no whole frame waits.
  uint32_t CutFrame(uint8_t* out, int32_t* timestamp);

  uint32_t Fill() const { return fill_; }
  uint32_t Free() const { return kCapacity - fill_; }
  uint32_t BaseTimestamp() const { return baseTimestamp_; }
  uint32_t FrameCounter() const { return frameCounter_; }

 private:
  uint32_t baseTimestamp_ = 0;
  uint32_t frameCounter_ = 0;
  uint32_t fill_ = 0;
  uint8_t buffer_[kCapacity];
};

}  // namespace castora
