#pragma once
// The monitor the library plugs in, as an EDID: a fixed 128-byte base block (a 1920 x
// 1080 monitor) followed by 128 zero bytes, and the reading of its preferred timing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace castora::virtmon {

constexpr size_t kEdidBlockSize = 128;
constexpr size_t kEdidBufferSize = 256;  // the base block and an empty extension slot

// The buffer sent to plug a monitor in.
const std::array<uint8_t, kEdidBufferSize>& PluggedMonitorEdid();

// The bytes of a block add up to 0 modulo 256.
bool EdidChecksumValid(const uint8_t* block);

// The first detailed timing descriptor of a base block (the preferred timing).
struct DetailedTiming {
  uint32_t pixelClockHz = 0;
  uint16_t width = 0, hsyncStart = 0, hsyncEnd = 0, htotal = 0;
  uint16_t height = 0, vsyncStart = 0, vsyncEnd = 0, vtotal = 0;
  bool hsyncPositive = false;
  bool vsyncPositive = false;
  bool interlaced = false;
};

// None when the block is not an EDID base block (header, checksum) or its first
// descriptor is no usable timing (a display descriptor, zero sizes, interlaced).
std::optional<DetailedTiming> PreferredTiming(const uint8_t* edid, size_t size);

}  // namespace castora::virtmon
