// The vector forms of the scaled conversion's row steps: the same integer arithmetic as
// the plain forms (exact 32-bit sums, the same shifts and saturation), so both give the
// same samples.
#include "capture/scaled_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#define CASTORA_AVX2 __attribute__((target("avx2")))

namespace castora::scaled_rows {
namespace {

constexpr int kPixelsPerStep = 16;     // BGRA pixels per step of the sample conversion
constexpr int kPixelsPerVector = 8;    // BGRA pixels in one 256-bit load
constexpr int kBytesPerPixel = 4;
constexpr int kOutputsPerScaleStep = 8;
constexpr int kColumnsPerBlock = 16;       // 16-bit samples in one 256-bit register
constexpr int kColumnsPerBlendStep = 32;
constexpr int kMaxBlendPairs = 64;      // weight pairs kept in registers or on the stack
constexpr int kOrderBlocks = 0xD8;      // 64-bit elements 0, 2, 1, 3
constexpr int kEvenBytes = 0x00FF00FF;  // B and R of a pixel (G and A after a shift by 8)
constexpr int kOddDwords = 0xAA;        // blend mask: 32-bit elements 1, 3, 5, 7 from the second
constexpr int kChannelShift = 8;
constexpr int kPixelShift = 32;         // the second pixel of a 64-bit pair onto the first
// The frame is read once, straight from memory, too fast for the processor's own
// prefetching: the lines this far ahead are asked for while the current ones are worked
// on (about a quarter less time for a 4K frame here).
constexpr int kPrefetchBytes = 2048;

// A step of sixteen pixels reads one 64-byte cache line: the one kPrefetchBytes ahead.
CASTORA_AVX2 void PrefetchAhead(const uint8_t* pixels) {
  _mm_prefetch(reinterpret_cast<const char*>(pixels + kPrefetchBytes), _MM_HINT_T0);
}

// A pair of 16-bit weights for madd: `low` times the low word, `high` times the high word.
CASTORA_AVX2 __m256i WeightPair(int low, int high) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFF)));
}

// One group of eight pixels: B|R and G|A as 16-bit halves of each pixel's 32 bits.
struct Channels {
  __m256i blueRed;
  __m256i greenAlpha;
};

CASTORA_AVX2 Channels SplitChannels(const uint8_t* pixels) {
  const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i even = _mm256_set1_epi32(kEvenBytes);
  return {_mm256_and_si256(p, even), _mm256_and_si256(_mm256_srli_epi16(p, kChannelShift), even)};
}

// The weighted sum of the channels (B, G, R weights), one 32-bit value per pixel.
CASTORA_AVX2 __m256i Weighted(const Channels& c, __m256i blueRed, __m256i green) {
  return _mm256_add_epi32(_mm256_madd_epi16(c.blueRed, blueRed), _mm256_madd_epi16(c.greenAlpha, green));
}

// Channel sums of neighbouring pixels (at most 510) of two groups in one register:
// 64-bit element q holds pair q of the first group, then pair q of the second.
CASTORA_AVX2 __m256i PairSums(__m256i first, __m256i second) {
  const __m256i leftPixels = _mm256_blend_epi32(first, _mm256_slli_epi64(second, kPixelShift), kOddDwords);
  const __m256i rightPixels = _mm256_blend_epi32(_mm256_srli_epi64(first, kPixelShift), second, kOddDwords);
  return _mm256_add_epi16(leftPixels, rightPixels);
}

// Two 128-bit loads in one register: `first` in the low half, `second` in the high half.
CASTORA_AVX2 __m256i LoadPair(const int16_t* first, const int16_t* second) {
  const __m256i low = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)));
  return _mm256_inserti128_si256(low, _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

}  // namespace

CASTORA_AVX2 int BgraRowToSamplesAvx2(const uint8_t* bgra, int width, int16_t* y, int16_t* u, int16_t* v) {
  const int steps = width / kPixelsPerStep;
  const __m256i yBlueRed = WeightPair(kYB, kYR), yGreen = WeightPair(kYG, 0);
  const __m256i uBlueRed = WeightPair(kUB, kUR), uGreen = WeightPair(kUG, 0);
  const __m256i vBlueRed = WeightPair(kVB, kVR), vGreen = WeightPair(kVG, 0);
  const __m256i lumaOffset = _mm256_set1_epi32(kLumaOffset);
  const __m256i chromaOffset = _mm256_set1_epi32(kChromaOffset);
  // Words 0 2 1 3 4 6 5 7 of each half.
  const __m256i pairOrder = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15,
                                             0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  for (int step = 0; step < steps; ++step) {
    const int column = step * kPixelsPerStep;
    const uint8_t* p = bgra + column * kBytesPerPixel;
    PrefetchAhead(p);
    const Channels first = SplitChannels(p), second = SplitChannels(p + kPixelsPerVector * kBytesPerPixel);

    const __m256i luma0 = _mm256_srai_epi32(_mm256_add_epi32(Weighted(first, yBlueRed, yGreen), lumaOffset), kLumaShift);
    const __m256i luma1 = _mm256_srai_epi32(_mm256_add_epi32(Weighted(second, yBlueRed, yGreen), lumaOffset), kLumaShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + column),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(luma0, luma1), kOrderBlocks));

    // Pair sums in the order 0 4 1 5 | 2 6 3 7 (64-bit element q: pair q of each group).
    const Channels pairs = {PairSums(first.blueRed, second.blueRed), PairSums(first.greenAlpha, second.greenAlpha)};
    const __m256i uValues = _mm256_srai_epi32(_mm256_add_epi32(Weighted(pairs, uBlueRed, uGreen), chromaOffset), kChromaShift);
    const __m256i vValues = _mm256_srai_epi32(_mm256_add_epi32(Weighted(pairs, vBlueRed, vGreen), chromaOffset), kChromaShift);
    // Words U0 U4 U1 U5 V0 V4 V1 V5 | U2 U6 U3 U7 V2 V6 V3 V7: put in order within each
    // half (U0 U1 U4 U5 ...), then the 32-bit pairs across the halves.
    const __m256i mixed = _mm256_shuffle_epi8(_mm256_packs_epi32(uValues, vValues), pairOrder);
    const __m256i chroma = _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + column / 2), _mm256_castsi256_si128(chroma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + column / 2), _mm256_extracti128_si256(chroma, 1));
  }
  return steps * kPixelsPerStep / 2;
}

namespace {

// The outputs first..first+7 as eight bytes.
CASTORA_AVX2 void StoreEightOutputs(__m256i sums0, __m256i sums1, __m256i sums2, __m256i sums3, uint8_t* out) {
  // Register k held outputs 2k (low half) and 2k+1 (high half): three rounds of neighbour
  // sums leave the even outputs in the low half and the odd ones in the high half; one
  // permutation puts them in order.
  const __m256i totals = _mm256_permutevar8x32_epi32(
      _mm256_hadd_epi32(_mm256_hadd_epi32(sums0, sums1), _mm256_hadd_epi32(sums2, sums3)),
      _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  const __m256i values = _mm256_srai_epi32(_mm256_add_epi32(totals, _mm256_set1_epi32(kAcrossRounding)), kAcrossShift);
  // Saturated to 16 and then to 8 bits: outputs 0..3 and 4..7 are the first four bytes of each half.
  const __m256i words = _mm256_packs_epi32(values, values);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const uint32_t low = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0));
  const uint32_t high = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
  const uint64_t eight = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
  std::memcpy(out, &eight, sizeof eight);
}

// Sums of outputs a and a+1 (low and high half) over their weights, one group of taps.
CASTORA_AVX2 __m256i OneGroupPair(const int16_t* in, const int* starts, const int16_t* weights, int a) {
  return _mm256_madd_epi16(LoadPair(in + starts[a], in + starts[a + 1]),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + a * ScaleFilter::kTapGroup)));
}

CASTORA_AVX2 __m256i GroupsPair(const int16_t* in, const int* starts, const int16_t* weights, int padded, int a) {
  const int16_t* samplesA = in + starts[a];
  const int16_t* samplesB = in + starts[a + 1];
  const int16_t* weightsA = weights + static_cast<long>(a) * padded;
  __m256i sum = _mm256_setzero_si256();
  for (int offset = 0; offset < padded; offset += ScaleFilter::kTapGroup) {
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(LoadPair(samplesA + offset, samplesB + offset),
                                                  LoadPair(weightsA + offset, weightsA + padded + offset)));
  }
  return sum;
}

}  // namespace

CASTORA_AVX2 int ScaleRowAvx2(const int16_t* in, const ScaleFilter& filter, uint8_t* out) {
  const int steps = filter.TargetSize() / kOutputsPerScaleStep;
  const int padded = filter.PaddedTaps();
  const int* starts = filter.Starts();
  const int16_t* weights = filter.WeightTable();
  if (padded == ScaleFilter::kTapGroup) {  // up to eight taps: reductions down to half
    for (int first = 0; first < steps * kOutputsPerScaleStep; first += kOutputsPerScaleStep) {
      StoreEightOutputs(OneGroupPair(in, starts, weights, first), OneGroupPair(in, starts, weights, first + 2),
                        OneGroupPair(in, starts, weights, first + 4), OneGroupPair(in, starts, weights, first + 6),
                        out + first);
    }
  } else {
    for (int first = 0; first < steps * kOutputsPerScaleStep; first += kOutputsPerScaleStep) {
      StoreEightOutputs(GroupsPair(in, starts, weights, padded, first), GroupsPair(in, starts, weights, padded, first + 2),
                        GroupsPair(in, starts, weights, padded, first + 4),
                        GroupsPair(in, starts, weights, padded, first + 6), out + first);
    }
  }
  return steps * kOutputsPerScaleStep;
}

CASTORA_AVX2 int BlendRowsAvx2(const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out) {
  const int pairs = taps / 2;
  if (pairs > kMaxBlendPairs) return 0;  // an extreme reduction: the plain form does it
  __m256i pairWeights[kMaxBlendPairs];
  for (int k = 0; k < pairs; ++k) pairWeights[k] = WeightPair(weights[2 * k], weights[2 * k + 1]);
  const bool oddTap = taps % 2 != 0;
  const __m256i lastWeight = WeightPair(oddTap ? weights[taps - 1] : 0, 0);
  const int16_t* lastRow = rows[taps - 1];
  const int steps = width / kColumnsPerBlendStep;
  const __m256i rounding = _mm256_set1_epi32(kDownRounding);
  const __m256i zero = _mm256_setzero_si256();
  for (int column = 0; column < steps * kColumnsPerBlendStep; column += kColumnsPerBlendStep) {
    // Two blocks of sixteen columns; per block columns 0-3 and 8-11 in `low`, 4-7 and
    // 12-15 in `high`.
    __m256i low0 = _mm256_setzero_si256(), high0 = _mm256_setzero_si256();
    __m256i low1 = _mm256_setzero_si256(), high1 = _mm256_setzero_si256();
    for (int k = 0; k < pairs; ++k) {
      const int16_t* rowA = rows[2 * k] + column;
      const int16_t* rowB = rows[2 * k + 1] + column;
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowA));
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowB));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowA + kColumnsPerBlock));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rowB + kColumnsPerBlock));
      low0 = _mm256_add_epi32(low0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), pairWeights[k]));
      high0 = _mm256_add_epi32(high0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), pairWeights[k]));
      low1 = _mm256_add_epi32(low1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), pairWeights[k]));
      high1 = _mm256_add_epi32(high1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), pairWeights[k]));
    }
    if (oddTap) {
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lastRow + column));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lastRow + column + kColumnsPerBlock));
      low0 = _mm256_add_epi32(low0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, zero), lastWeight));
      high0 = _mm256_add_epi32(high0, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, zero), lastWeight));
      low1 = _mm256_add_epi32(low1, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, zero), lastWeight));
      high1 = _mm256_add_epi32(high1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, zero), lastWeight));
    }
    low0 = _mm256_srai_epi32(_mm256_add_epi32(low0, rounding), kDownShift);
    high0 = _mm256_srai_epi32(_mm256_add_epi32(high0, rounding), kDownShift);
    low1 = _mm256_srai_epi32(_mm256_add_epi32(low1, rounding), kDownShift);
    high1 = _mm256_srai_epi32(_mm256_add_epi32(high1, rounding), kDownShift);
    // packs works per half, which puts each block's columns in order again.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + column), _mm256_packs_epi32(low0, high0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + column + kColumnsPerBlock), _mm256_packs_epi32(low1, high1));
  }
  return steps * kColumnsPerBlendStep;
}

}  // namespace castora::scaled_rows

#else  // no AVX2 on this processor family: the plain forms do everything

namespace castora::scaled_rows {
int BgraRowToSamplesAvx2(const uint8_t*, int, int16_t*, int16_t*, int16_t*) { return 0; }
int ScaleRowAvx2(const int16_t*, const ScaleFilter&, uint8_t*) { return 0; }
int BlendRowsAvx2(const int16_t* const*, const int16_t*, int, int, int16_t*) { return 0; }
}  // namespace castora::scaled_rows

#endif
