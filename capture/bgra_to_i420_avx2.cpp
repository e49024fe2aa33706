// The AVX2 form of the row-pair conversion: sixteen pixels of each row per step, the same
// integer arithmetic as the portable form, so both give the same bytes.
#include "capture/bgra_to_i420_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define CASTORA_AVX2 __attribute__((target("avx2")))

namespace castora::bgra_rows {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr int kPixelsPerVector = 8;  // BGRA pixels in one 256-bit load
constexpr int kGreenShift = 8, kRedShift = 16;
constexpr int kEvenBytes = 0x00FF00FF;  // B and R of a pixel (G and A after a shift by 8)
constexpr int kOrderBlocks = 0xD8;       // 64-bit elements 0, 2, 1, 3

// Luma of eight pixels as eight 32-bit values.
CASTORA_AVX2 __m256i Luma8(__m256i pixels) {
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  const __m256i b = _mm256_and_si256(pixels, byteMask);
  const __m256i g = _mm256_and_si256(_mm256_srli_epi32(pixels, kGreenShift), byteMask);
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(pixels, kRedShift), byteMask);
  __m256i sum = _mm256_mullo_epi32(r, _mm256_set1_epi32(kYR));
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(g, _mm256_set1_epi32(kYG)));
  sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(b, _mm256_set1_epi32(kYB)));
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kYOffset)), kLumaShift);
}

// Sixteen 32-bit values (in order, each 0..255) stored as sixteen bytes.
CASTORA_AVX2 void Store16(uint8_t* out, __m256i first8, __m256i next8) {
  // packs works per 128-bit half: put the halves back in order before narrowing again.
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(first8, next8), kOrderBlocks);
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// Eight 32-bit values (in order, each 0..255) stored as eight bytes.
CASTORA_AVX2 void Store8(uint8_t* out, __m256i values) {
  const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// Eight pixels of a row from the given column.
// The frame is read once, straight from memory: the lines this far ahead are asked for
// while the current ones are worked on.
// A step reads one 64-byte cache line of each row.
constexpr int kPrefetchBytes = 2048;

CASTORA_AVX2 void PrefetchAhead(const uint8_t* row, int column) {
  _mm_prefetch(reinterpret_cast<const char*>(row + column * kBytesPerPixel + kPrefetchBytes), _MM_HINT_T0);
}

CASTORA_AVX2 __m256i Load8(const uint8_t* row, int column) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + column * kBytesPerPixel));
}

// Column sums of eight pixels of two rows: B|R, or (shifted by 8 first) G|A, in the two
// 16-bit halves of each pixel (at most 510 each).
CASTORA_AVX2 __m256i SumEvenBytes(__m256i a, __m256i b) {
  const __m256i even = _mm256_set1_epi32(kEvenBytes);
  return _mm256_add_epi32(_mm256_and_si256(a, even), _mm256_and_si256(b, even));
}

// Sums of the eight 2x2 blocks of sixteen columns (at most 1020 per channel), in order.
// hadd adds neighbours per 128-bit half and leaves blocks 0 1 4 5 2 3 6 7.
CASTORA_AVX2 __m256i BlockSums(__m256i columnSums0, __m256i columnSums1) {
  return _mm256_permute4x64_epi64(_mm256_hadd_epi32(columnSums0, columnSums1), kOrderBlocks);
}

// A pair of 16-bit coefficients for madd: low half times the low word, high half times the high word.
CASTORA_AVX2 __m256i Coefficients(int low, int high) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF)));
}

}  // namespace

bool Avx2Available() { return __builtin_cpu_supports("avx2"); }

CASTORA_AVX2 int ConvertRowPairAvx2(const uint8_t* row0, const uint8_t* row1, int width, uint8_t* y0, uint8_t* y1,
                                    uint8_t* u, uint8_t* v) {
  const int steps = width / kVectorColumns;
  const __m256i uBR = Coefficients(kUB, kUR), uG = Coefficients(kUG, 0);
  const __m256i vBR = Coefficients(kVB, kVR), vG = Coefficients(kVG, 0);
  const __m256i chromaOffset = _mm256_set1_epi32(kCOffset);
  for (int step = 0; step < steps; ++step) {
    const int column = step * kVectorColumns;
    PrefetchAhead(row0, column);
    PrefetchAhead(row1, column);
    const __m256i a0 = Load8(row0, column), a1 = Load8(row0, column + kPixelsPerVector);
    const __m256i b0 = Load8(row1, column), b1 = Load8(row1, column + kPixelsPerVector);
    Store16(y0 + column, Luma8(a0), Luma8(a1));
    Store16(y1 + column, Luma8(b0), Luma8(b1));

    const __m256i br = BlockSums(SumEvenBytes(a0, b0), SumEvenBytes(a1, b1));
    const __m256i ga = BlockSums(SumEvenBytes(_mm256_srli_epi32(a0, kGreenShift), _mm256_srli_epi32(b0, kGreenShift)),
                                 SumEvenBytes(_mm256_srli_epi32(a1, kGreenShift), _mm256_srli_epi32(b1, kGreenShift)));
    const __m256i uSum = _mm256_add_epi32(_mm256_madd_epi16(br, uBR), _mm256_madd_epi16(ga, uG));
    const __m256i vSum = _mm256_add_epi32(_mm256_madd_epi16(br, vBR), _mm256_madd_epi16(ga, vG));
    Store8(u + column / 2, _mm256_srai_epi32(_mm256_add_epi32(uSum, chromaOffset), kChromaShift));
    Store8(v + column / 2, _mm256_srai_epi32(_mm256_add_epi32(vSum, chromaOffset), kChromaShift));
  }
  return steps * kVectorColumns;
}

}  // namespace castora::bgra_rows

#else  // no AVX2 on this processor family: the portable form does every column

namespace castora::bgra_rows {
bool Avx2Available() { return false; }
int ConvertRowPairAvx2(const uint8_t*, const uint8_t*, int, uint8_t*, uint8_t*, uint8_t*, uint8_t*) { return 0; }
}  // namespace castora::bgra_rows

#endif
