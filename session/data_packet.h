#pragma once
// A reusable media packet: a payload with 512 bytes of headroom in front of it (so a
// sender can prepend its framing header in place), two producer-defined parameter
// words, a media time stamp and four time-of-day stamps.
#include <cstdint>

namespace castora {

class DataPacket {
 public:
  static constexpr uint32_t kHeadroom = 512;
  static constexpr uint32_t kReserveSlack = 1024;  // a buffer is allocated as n + 1024 bytes

  DataPacket() = default;
  virtual ~DataPacket();
  DataPacket(const DataPacket&) = delete;
  DataPacket& operator=(const DataPacket&) = delete;

  // Makes the packet hold n payload bytes. Nothing happens when the capacity already
  // suffices. Otherwise the buffer grows to n + 1024 bytes (contents kept), data points
  // headroom bytes in. False (old buffer kept) when the allocation fails or n + 1024
  // does not fit in 32 bits.
  bool Reserve(uint32_t n);

  uint8_t ownsBuffer = 0;
  int32_t param1 = 0;      // width in pixels (raw frames), frame count (PCM)
  int32_t param2 = 0;      // height in pixels, sample rate
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;   // payload bytes the buffer holds after the headroom
  uint8_t* data = nullptr; // buffer + headroom
  uint32_t length = 0;     // payload bytes in use
  uint32_t headroom = kHeadroom;
  int32_t timestamp = 0;          // media time in ms (VideoClock, AudioClock, MP3 frame time)
  uint32_t captureStartTod = 0;   // time of day before capture (video)
  uint32_t captureEndTod = 0;     // time of day after capture
  uint32_t encodeEndTod = 0;      // time of day after encoding (video)
  uint32_t sendTod = 0;           // time of day just before sending
};

}  // namespace castora
