/*
 * Translates between H.264 NAL unit bytes and syntax values. A unit located by SplitAnnexB is
 * unescaped before BitReader walks it, and a payload built by BitWriter or patched by
 * OverwriteBits is escaped again before it is framed. Bits are numbered from the most significant
 * bit of the first byte, and reader positions serve directly as positions for OverwriteBits.
 */
#include "capture/h264_bits.h"

namespace castora::h264 {

std::vector<uint8_t> Unescape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(size);
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    // A 3 after two zeros is dropped and restarts the count: 00 00 03 01 becomes 00 00 01.
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    out.push_back(data[i]);
  }
  return out;
}

// Zeros are counted from the start of rbsp, not from bytes already in out, so a payload has to be
// appended in one call.
void AppendEscaped(std::vector<uint8_t>& out, const uint8_t* rbsp, size_t size) {
  int zeros = 0;
  for (size_t i = 0; i < size; ++i) {
    if (zeros >= 2 && rbsp[i] <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    zeros = rbsp[i] == 0 ? zeros + 1 : 0;
    out.push_back(rbsp[i]);
  }
}

uint32_t BitReader::Bits(int count) {
  uint32_t value = 0;
  for (int k = 0; k < count; ++k) {
    if (bit_ >= size_ * 8) {
      failed_ = true;
      return 0;
    }
    value = (value << 1) | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1u);
    ++bit_;
  }
  return value;
}

// Counts zeros up to the first 1, then reads that many more bits: 00101 has two zeros, so (4 - 1)
// + 1 = 4. More than 31 zeros counts as failure, which keeps the shift within 32 bits.
uint32_t BitReader::Ue() {
  int leadingZeros = 0;
  while (!failed_ && Bits(1) == 0) {
    if (++leadingZeros > 31) failed_ = true;
  }
  if (failed_) return 0;
  return (leadingZeros == 0 ? 0 : (1u << leadingZeros) - 1 + Bits(leadingZeros));
}

int32_t BitReader::Se() {
  const uint32_t code = Ue();
  return (code & 1u) ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
}

void BitWriter::Bits(uint32_t value, int count) {
  for (int k = count - 1; k >= 0; --k) {
    if (used_ == 8) {
      bytes_.push_back(0);
      used_ = 0;
    }
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((value >> k) & 1u) << (7 - used_)));
    ++used_;
  }
}

void BitWriter::Ue(uint32_t value) {
  // Widened to 64 bits so that adding 1 to the largest value does not wrap. For 4, coded is 5
  // (101) and length 2, giving 00101.
  const uint64_t coded = static_cast<uint64_t>(value) + 1;
  int length = 0;
  while ((coded >> length) > 1) ++length;
  Bits(0, length);
  for (int k = length; k >= 0; --k) Bits(static_cast<uint32_t>((coded >> k) & 1u), 1);
}

void BitWriter::Se(int32_t value) {
  // Positive values take the odd codes and the others the even ones: 2 becomes 3, -2 becomes 4.
  Ue(value > 0 ? static_cast<uint32_t>(value) * 2 - 1 : static_cast<uint32_t>(-static_cast<int64_t>(value)) * 2);
}

void BitWriter::TrailingBits() {
  Bits(1, 1);
  if (used_ < 8) Bits(0, 8 - used_);
}

void OverwriteBits(std::vector<uint8_t>& rbsp, size_t position, uint32_t value, int count) {
  for (int k = 0; k < count; ++k) {
    const size_t bit = position + static_cast<size_t>(k);
    if (bit / 8 >= rbsp.size()) return;
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (bit % 8));
    if ((value >> (count - 1 - k)) & 1u) {
      rbsp[bit / 8] = static_cast<uint8_t>(rbsp[bit / 8] | mask);
    } else {
      rbsp[bit / 8] = static_cast<uint8_t>(rbsp[bit / 8] & ~mask);
    }
  }
}

std::vector<AnnexBUnit> SplitAnnexB(const uint8_t* data, size_t size) {
  std::vector<AnnexBUnit> units;
  size_t i = 0;
  auto startCodeAt = [&](size_t k) { return k + 2 < size && data[k] == 0 && data[k + 1] == 0 && data[k + 2] == 1; };
  while (i + 3 <= size && !startCodeAt(i)) ++i;
  while (i + 3 <= size) {
    const size_t header = i + 3;
    size_t next = header;
    while (next + 3 <= size && !startCodeAt(next)) ++next;
    // The last unit runs to the end of the buffer and keeps its trailing zeros.
    size_t end = next + 3 <= size ? next : size;
    const size_t followingStart = end;
    while (end > header && data[end - 1] == 0 && followingStart != size) --end;  // a 4-byte start code's zero
    if (header < end) units.push_back(AnnexBUnit{header, end});
    i = followingStart;
  }
  return units;
}

}  // namespace castora::h264
