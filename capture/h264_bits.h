#pragma once
// Bit-level reading and writing of H.264 syntax (fixed-width fields and Exp-Golomb
// codes) over a raw byte sequence payload, and the emulation-prevention bytes that
// separate such a payload from the NAL unit carrying it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace castora::h264 {

// NAL unit types read and written here.
constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

// The payload of a NAL unit (after its header byte) without emulation-prevention bytes.
std::vector<uint8_t> Unescape(const uint8_t* data, size_t size);
// Appends a payload with emulation-prevention bytes inserted where a start code could be read.
void AppendEscaped(std::vector<uint8_t>& out, const uint8_t* rbsp, size_t size);

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Bits(int count);  // up to 32 bits; 0 past the end (then Failed())
  uint32_t Ue();             // unsigned Exp-Golomb
  int32_t Se();              // signed Exp-Golomb
  bool Failed() const { return failed_; }
  size_t Position() const { return bit_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t bit_ = 0;
  bool failed_ = false;
};

class BitWriter {
 public:
  void Bits(uint32_t value, int count);
  void Ue(uint32_t value);
  void Se(int32_t value);
  void TrailingBits();  // the stop bit, then zeros to the byte boundary
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 8;  // bits used in the last byte
};

// Overwrites count bits at bit position with value (the payload's size stays the same).
void OverwriteBits(std::vector<uint8_t>& rbsp, size_t position, uint32_t value, int count);

// Start-code framed units of an Annex B buffer: the offset of each unit's header byte
// and the end of that unit.
struct AnnexBUnit {
  size_t header = 0;
  size_t end = 0;
};
std::vector<AnnexBUnit> SplitAnnexB(const uint8_t* data, size_t size);

}  // namespace castora::h264
