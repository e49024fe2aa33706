#pragma once
// Reverse-mirror frames from the receiver: a big-endian length L, then L bytes whose
// first 24 are a header this program skips; the rest is H.264 data for one packet of
// the reverse-mirror queue. Lengths are checked before anything is allocated.
#include <cstdint>

#include "session/byte_reader.h"
#include "session/data_packet_queue.h"

namespace castora::proto {

enum class RevMirrorReadResult {
  kQueued,        // the data went into a committed packet
  kNoLength,      // the length could not be read
  kBrokenFrame,   // the frame broke off while its bytes were read; dropped
  kBadLength,     // L < 24 or L > 2,097,152: read through and dropped
  kTopBitLength,  // L has its top bit set: not read at all
  kNoQueue,       // no queue bound, or the queue gave no packet: read through and dropped
};

// Reads one frame. The data is read straight into a packet of the queue when one is
// bound; otherwise, and for lengths out of range, it is read through a small fixed
// buffer and dropped. length receives L when it could be read.
RevMirrorReadResult ReadRevMirrorFrame(const ReadExactFn& read, DataPacketQueue* queue, uint32_t* length);

}  // namespace castora::proto
