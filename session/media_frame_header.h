#pragma once
// Audio and video frame headers, written in place into a packet's headroom so the
// payload is sent from where the encoder put it. A HeadroomFrame moves the packet's
// data pointer back over the header (headroom shrinks, length grows) for as long as it
// lives and restores the packet when it ends.
#include <cstdint>

#include "session/data_packet.h"

namespace castora::proto {

// True when the packet has a buffer and headroom for a header of this size.
bool CanPrepend(const DataPacket& packet, uint32_t headerSize);

class HeadroomFrame {
 public:
  // Prepends headerSize bytes; Valid() is false (packet untouched) when the packet has
  // no buffer or too little headroom.
  HeadroomFrame(DataPacket& packet, uint32_t headerSize);
  ~HeadroomFrame();
  HeadroomFrame(const HeadroomFrame&) = delete;
  HeadroomFrame& operator=(const HeadroomFrame&) = delete;

  bool Valid() const { return valid_; }
  uint8_t* Header() const { return packet_.data; }  // start of the whole frame
  const uint8_t* Bytes() const { return packet_.data; }
  uint32_t Size() const { return packet_.length; }

 private:
  DataPacket& packet_;
  uint32_t headerSize_;
  bool valid_ = false;
};

// Audio: length N + 4 and the packet's timestamp, both big-endian, in 8 bytes.
void WriteAudioHeader(uint8_t* header, const DataPacket& packet);
// Video: length N + 24, 0, capture-start, capture-end, encode-end and send times of
// day, then the timestamp, all big-endian, in 28 bytes.
void WriteVideoHeader(uint8_t* header, const DataPacket& packet);

// What a receiver reads back from a video frame header.
struct VideoFrameHeader {
  uint32_t length = 0;  // N + 24
  uint32_t reserved = 0;
  uint32_t captureStartTod = 0;
  uint32_t captureEndTod = 0;
  uint32_t encodeEndTod = 0;
  uint32_t sendTod = 0;
  uint32_t timestamp = 0;
};
VideoFrameHeader ReadVideoHeader(const uint8_t* header);  // 28 bytes

}  // namespace castora::proto
