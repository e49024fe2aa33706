/*
 * Holds a fixed monitor description and turns the first timing descriptor of an EDID block into
 * absolute line and frame positions. PreferredTiming works in stages: header and checksum first,
 * then unpacking, then plausibility checks, and only then the result. Input that fails a stage
 * gives no value, never a partly filled timing.
 */
#include "virtmon/edid.h"

namespace castora::virtmon {
namespace {

constexpr std::array<uint8_t, 8> kEdidHeader = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
constexpr size_t kFirstDescriptor = 54;
constexpr uint32_t kPixelClockUnitHz = 10000;  // the descriptor counts in 10 kHz

// Byte offsets inside an 18-byte detailed timing descriptor.
enum DescriptorByte : size_t {
  kClockLow = 0, kClockHigh = 1,
  kHActiveLow = 2, kHBlankLow = 3, kHHigh = 4,
  kVActiveLow = 5, kVBlankLow = 6, kVHigh = 7,
  kHSyncOffsetLow = 8, kHSyncWidthLow = 9, kVSyncLow = 10, kSyncHigh = 11,
  kFlags = 17,
};

constexpr uint8_t kFlagInterlaced = 0x80;
constexpr uint8_t kSyncTypeMask = 0x18;
constexpr uint8_t kDigitalSeparateSync = 0x18;
constexpr uint8_t kVSyncPositive = 0x04;
constexpr uint8_t kHSyncPositive = 0x02;

// Manufacturer GSM, monitor "IPS234", serial "310NDNUHM783", made in week 10 of 2013,
// digital input, 51 x 29 cm, gamma 2.2, preferred timing 1920 x 1080 at 148.5 MHz.
constexpr std::array<uint8_t, kEdidBufferSize> kPluggedMonitorEdid = {
    0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x1e, 0x6d, 0xd8, 0x58, 0xe7, 0x26, 0x09, 0x00,
    0x0a, 0x17, 0x01, 0x03, 0xa0, 0x33, 0x1d, 0x78, 0xea, 0xc6, 0x65, 0xa0, 0x59, 0x58, 0x9d, 0x27,
    0x0e, 0x50, 0x54, 0xa7, 0x6b, 0x80, 0xb3, 0x00, 0x81, 0x80, 0x81, 0x40, 0x71, 0x4f, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x3a, 0x80, 0x18, 0x71, 0x38, 0x2d, 0x40, 0x58, 0x2c,
    0x45, 0x00, 0xfe, 0x22, 0x11, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x00, 0xfd, 0x00, 0x38, 0x4b, 0x1e,
    0x53, 0x0f, 0x00, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0xfc, 0x00, 0x49,
    0x50, 0x53, 0x32, 0x33, 0x34, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x00, 0x00, 0xff,
    0x00, 0x33, 0x31, 0x30, 0x4e, 0x44, 0x4e, 0x55, 0x48, 0x4d, 0x37, 0x38, 0x33, 0x0a, 0x00, 0xdd,
    // 128 zero bytes follow.
};

}  // namespace

const std::array<uint8_t, kEdidBufferSize>& PluggedMonitorEdid() { return kPluggedMonitorEdid; }

// Adds the block's bytes modulo 256; the last byte is chosen so that the total wraps to zero, as
// 0xff + 0x01 does. The caller must provide kEdidBlockSize readable bytes, as neither null nor
// length is checked here.
bool EdidChecksumValid(const uint8_t* block) {
  uint8_t sum = 0;
  for (size_t i = 0; i < kEdidBlockSize; ++i) sum = static_cast<uint8_t>(sum + block[i]);
  return sum == 0;
}

std::optional<DetailedTiming> PreferredTiming(const uint8_t* edid, size_t size) {
  if (!edid || size < kEdidBlockSize) return std::nullopt;
  // The checksum alone is not enough: a block of nothing but zeros also sums to zero, and this
  // comparison turns it away.
  for (size_t i = 0; i < kEdidHeader.size(); ++i)
    if (edid[i] != kEdidHeader[i]) return std::nullopt;
  if (!EdidChecksumValid(edid)) return std::nullopt;
  const uint8_t* d = edid + kFirstDescriptor;
  const uint32_t clock = d[kClockLow] | (d[kClockHigh] << 8);
  if (clock == 0) return std::nullopt;  // a display descriptor, not a timing
  // Sizes have 12 bits: a low byte of their own and four high bits in a byte shared by active
  // (upper half) and blank (lower half). A width of 1920 is 0x780, so the low byte is 0x80 and the
  // upper half 7: 0x70 << 4 gives 0x700.
  const int hActive = d[kHActiveLow] | ((d[kHHigh] & 0xf0) << 4);
  const int hBlank = d[kHBlankLow] | ((d[kHHigh] & 0x0f) << 8);
  const int vActive = d[kVActiveLow] | ((d[kVHigh] & 0xf0) << 4);
  const int vBlank = d[kVBlankLow] | ((d[kVHigh] & 0x0f) << 8);
  // One shared byte holds the top two bits of all four sync values, from horizontal offset in bits
  // 7-6 down to vertical width in bits 1-0. Horizontal values have 10 bits, vertical ones 6: a
  // vertical offset with low half 4 and top bits 01 is 16 + 4 = 20.
  const int hSyncOffset = d[kHSyncOffsetLow] | ((d[kSyncHigh] & 0xc0) << 2);
  const int hSyncWidth = d[kHSyncWidthLow] | ((d[kSyncHigh] & 0x30) << 4);
  const int vSyncOffset = (d[kVSyncLow] >> 4) | ((d[kSyncHigh] & 0x0c) << 2);
  const int vSyncWidth = (d[kVSyncLow] & 0x0f) | ((d[kSyncHigh] & 0x03) << 4);
  const uint8_t flags = d[kFlags];
  if (hActive == 0 || vActive == 0 || hBlank == 0 || vBlank == 0) return std::nullopt;
  // The sync pulse must end within the blanking, which keeps the sync end at or below the total
  // computed further down.
  if (hSyncOffset + hSyncWidth > hBlank || vSyncOffset + vSyncWidth > vBlank) return std::nullopt;
  if (flags & kFlagInterlaced) return std::nullopt;

  DetailedTiming t;
  // The largest stored clock, 65535, gives 655,350,000 Hz and fits 32 bits. The sums below stay
  // within 16 bits too, as active and blank are at most 4095 each.
  t.pixelClockHz = clock * kPixelClockUnitHz;
  t.width = static_cast<uint16_t>(hActive);
  t.hsyncStart = static_cast<uint16_t>(hActive + hSyncOffset);
  t.hsyncEnd = static_cast<uint16_t>(hActive + hSyncOffset + hSyncWidth);
  t.htotal = static_cast<uint16_t>(hActive + hBlank);
  t.height = static_cast<uint16_t>(vActive);
  t.vsyncStart = static_cast<uint16_t>(vActive + vSyncOffset);
  t.vsyncEnd = static_cast<uint16_t>(vActive + vSyncOffset + vSyncWidth);
  t.vtotal = static_cast<uint16_t>(vActive + vBlank);
  // The two polarity bits have this meaning only for digital separate sync; with other sync types
  // both results are false.
  const bool separate = (flags & kSyncTypeMask) == kDigitalSeparateSync;
  t.hsyncPositive = separate && (flags & kHSyncPositive);
  t.vsyncPositive = separate && (flags & kVSyncPositive);
  return t;
}

}  // namespace castora::virtmon
