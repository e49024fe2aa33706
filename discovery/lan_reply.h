#pragma once
// The LAN search datagrams on UDP port 11105: the 16-byte probe and the receiver's reply.
//
// Reply layout (n is a signed 8-bit offset, lengths are 32-bit little-endian):
//   0         1   not read
//   1         1   n
//   n + 1     1   status
//   n + 2     4   L1, length of the name
//   n + 6     L1  name bytes
//   n + 6 + L1  4   L2, length of the version
//   n + 10 + L1 L2  version bytes
// The receiver's address is the reply's source address.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "discovery/device_record.h"

namespace castora {

constexpr uint16_t kLanSearchPort = 11105;
constexpr size_t kLanProbeSize = 16;
constexpr uint8_t kLanProbeMarker = 1;
constexpr size_t kLanReplyBufferSize = 1024;

constexpr size_t kReplyOffsetPos = 1;      // n
constexpr int kReplyStatusAfterN = 1;      // status at n + 1
constexpr int kReplyNameLengthAfterN = 2;  // L1 at n + 2
constexpr int kReplyLengthFieldSize = 4;

// The directed broadcast address of an adapter (host order): address | ~mask.
constexpr uint32_t DirectedBroadcastAddress(uint32_t address, uint32_t mask) { return address | ~mask; }

// The probe: byte 0 is 1, the other 15 bytes are zero.
std::array<uint8_t, kLanProbeSize> LanProbe();

// Builds the record of one reply. data holds the received bytes (received may be
// anything, a negative count is taken as nothing received). The reply is read as if it
// lay in a zero-filled 1024-byte buffer: bytes past what arrived read as zero, and so
// does every position the offsets and lengths point to outside that buffer; nothing
// outside the received bytes is ever read. Name and version are cut to their fields.
DeviceRecord ParseLanReply(const uint8_t* data, long received, std::string_view source_ip);

}  // namespace castora
