/*
 * Extends a packet backwards into its headroom, and writes or reads the big-endian headers placed
 * there. The writers use packet.length as it stands at the call, and a HeadroomFrame open on that
 * packet has already enlarged it by the header size.
 */
#include "session/media_frame_header.h"

#include "session/command_packet.h"
#include "session/receiver_protocol.h"

namespace castora::proto {

bool CanPrepend(const DataPacket& packet, uint32_t headerSize) {
  // The pointer distance is checked as well as headroom, so a wrong count alone cannot move data
  // in front of the buffer.
  return packet.buffer && packet.data && packet.headroom >= headerSize &&
         static_cast<size_t>(packet.data - packet.buffer) >= headerSize;
}

HeadroomFrame::HeadroomFrame(DataPacket& packet, uint32_t headerSize) : packet_(packet), headerSize_(headerSize) {
  if (!CanPrepend(packet, headerSize)) return;
  packet.data -= headerSize;
  packet.headroom -= headerSize;
  packet.length += headerSize;
  valid_ = true;
}

HeadroomFrame::~HeadroomFrame() {
  // Undoes the shift by arithmetic on the referenced packet, which must therefore outlive this
  // object.
  if (!valid_) return;
  packet_.data += headerSize_;
  packet_.headroom += headerSize_;
  packet_.length -= headerSize_;
}

void WriteAudioHeader(uint8_t* header, const DataPacket& packet) {
  PutU32BE(header, packet.length + kAudioLengthExtra);
  PutU32BE(header + 4, static_cast<uint32_t>(packet.timestamp));
}

void WriteVideoHeader(uint8_t* header, const DataPacket& packet) {
  // A 1000-byte payload gives 1024: the field counts the 24 header bytes after itself, not its own
  // four.
  PutU32BE(header, packet.length + kVideoLengthExtra);
  PutU32BE(header + 4, 0);
  PutU32BE(header + 8, packet.captureStartTod);
  PutU32BE(header + 12, packet.captureEndTod);
  PutU32BE(header + 16, packet.encodeEndTod);
  PutU32BE(header + 20, packet.sendTod);
  PutU32BE(header + 24, static_cast<uint32_t>(packet.timestamp));
}

VideoFrameHeader ReadVideoHeader(const uint8_t* header) {
  VideoFrameHeader h;
  h.length = GetU32BE(header);
  h.reserved = GetU32BE(header + 4);
  h.captureStartTod = GetU32BE(header + 8);
  h.captureEndTod = GetU32BE(header + 12);
  h.encodeEndTod = GetU32BE(header + 16);
  h.sendTod = GetU32BE(header + 20);
  h.timestamp = GetU32BE(header + 24);
  return h;
}

}  // namespace castora::proto
