/*
 * Takes one length-prefixed frame off a byte stream and puts its data into a queue packet. Unless
 * a read fails or the length has its top bit set, exactly L bytes are consumed after the length,
 * kept or not, so the next call starts at a frame boundary.
 */
#include "session/rev_mirror_frame.h"

#include <algorithm>
#include <array>

#include "session/command_packet.h"
#include "session/receiver_protocol.h"

namespace castora::proto {
namespace {

constexpr size_t kDiscardChunk = 16 * 1024;

bool Discard(const ReadExactFn& read, uint32_t n) {
  std::array<uint8_t, kDiscardChunk> scratch;
  while (n > 0) {
    uint32_t step = static_cast<uint32_t>(std::min<size_t>(n, scratch.size()));
    if (!read(scratch.data(), step)) return false;
    n -= step;
  }
  return true;
}

}  // namespace

RevMirrorReadResult ReadRevMirrorFrame(const ReadExactFn& read, DataPacketQueue* queue, uint32_t* length) {
  uint8_t lengthBytes[kRevMirrorLengthSize];
  if (!read(lengthBytes, sizeof lengthBytes)) return RevMirrorReadResult::kNoLength;
  uint32_t l = GetU32BE(lengthBytes);
  if (length) *length = l;
  if (l & kRevMirrorTopBit) return RevMirrorReadResult::kTopBitLength;
  // The lower bound also keeps the subtraction below from wrapping. L = 0 discards nothing and
  // still gives kBadLength.
  if (l < kRevMirrorHeaderSize || l > kRevMirrorMaxLength)
    return Discard(read, l) ? RevMirrorReadResult::kBadLength : RevMirrorReadResult::kBrokenFrame;

  if (!Discard(read, kRevMirrorHeaderSize)) return RevMirrorReadResult::kBrokenFrame;
  uint32_t dataLength = l - kRevMirrorHeaderSize;
  DataPacket* packet = nullptr;
  if (queue) queue->BeginWrite(&packet);
  // L = 24 leaves no data: 1 byte is reserved and a packet of length 0 is committed. A packet once
  // handed out ends in CancelWrite or CommitWrite.
  if (!packet || !packet->Reserve(std::max<uint32_t>(dataLength, 1))) {
    if (packet) queue->CancelWrite();
    return Discard(read, dataLength) ? RevMirrorReadResult::kNoQueue : RevMirrorReadResult::kBrokenFrame;
  }
  if (!read(packet->data, dataLength)) {
    queue->CancelWrite();
    return RevMirrorReadResult::kBrokenFrame;
  }
  packet->length = dataLength;
  queue->CommitWrite();
  return RevMirrorReadResult::kQueued;
}

}  // namespace castora::proto
