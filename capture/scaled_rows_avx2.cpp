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
constexpr int kHalfStepOutputs = 4;     // outputs i+k and i+k+4 share a register
constexpr int kColumnsPerBlendStep = 16;
constexpr int kMaxBlendPairs = 64;      // weight pairs kept in registers or on the stack
constexpr int kOrderBlocks = 0xD8;      // 64-bit elements 0, 2, 1, 3
constexpr int kEvenBytes = 0x00FF00FF;  // B and R of a pixel (G and A after a shift by 8)
constexpr int kOddDwords = 0xAA;        // blend mask: 32-bit elements 1, 3, 5, 7 from the second
constexpr int kChannelShift = 8;
constexpr int kPixelShift = 32;         // the second pixel of a 64-bit pair onto the first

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

// Channel sums of neighbouring pixels 2k and 2k+1, in the 32 bits of pixel 2k (at most 510).
CASTORA_AVX2 Channels PairSums(const Channels& c) {
  return {_mm256_add_epi16(c.blueRed, _mm256_srli_epi64(c.blueRed, kPixelShift)),
          _mm256_add_epi16(c.greenAlpha, _mm256_srli_epi64(c.greenAlpha, kPixelShift))};
}

// Pair values of two groups (valid in the even 32-bit elements) gathered in pair order:
// first group's pairs 0..3, then the second's.
CASTORA_AVX2 __m256i GatherPairs(__m256i first, __m256i second) {
  const __m256i mixed = _mm256_blend_epi32(first, _mm256_slli_epi64(second, kPixelShift), kOddDwords);
  // mixed holds pairs 0 4 1 5 | 2 6 3 7.
  return _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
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
  for (int step = 0; step < steps; ++step) {
    const int column = step * kPixelsPerStep;
    const uint8_t* p = bgra + column * kBytesPerPixel;
    const Channels first = SplitChannels(p), second = SplitChannels(p + kPixelsPerVector * kBytesPerPixel);

    const __m256i luma0 = _mm256_srai_epi32(_mm256_add_epi32(Weighted(first, yBlueRed, yGreen), lumaOffset), kLumaShift);
    const __m256i luma1 = _mm256_srai_epi32(_mm256_add_epi32(Weighted(second, yBlueRed, yGreen), lumaOffset), kLumaShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + column),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(luma0, luma1), kOrderBlocks));

    const Channels pairs0 = PairSums(first), pairs1 = PairSums(second);
    const __m256i uSums = GatherPairs(Weighted(pairs0, uBlueRed, uGreen), Weighted(pairs1, uBlueRed, uGreen));
    const __m256i vSums = GatherPairs(Weighted(pairs0, vBlueRed, vGreen), Weighted(pairs1, vBlueRed, vGreen));
    const __m256i uValues = _mm256_srai_epi32(_mm256_add_epi32(uSums, chromaOffset), kChromaShift);
    const __m256i vValues = _mm256_srai_epi32(_mm256_add_epi32(vSums, chromaOffset), kChromaShift);
    const __m256i chroma = _mm256_permute4x64_epi64(_mm256_packs_epi32(uValues, vValues), kOrderBlocks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + column / 2), _mm256_castsi256_si128(chroma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v + column / 2), _mm256_extracti128_si256(chroma, 1));
  }
  return steps * kPixelsPerStep / 2;
}

CASTORA_AVX2 int ScaleRowAvx2(const int16_t* in, const ScaleFilter& filter, uint8_t* out) {
  const int steps = filter.TargetSize() / kOutputsPerScaleStep;
  const int groups = filter.PaddedTaps() / ScaleFilter::kTapGroup;
  const __m256i rounding = _mm256_set1_epi32(kAcrossRounding);
  for (int step = 0; step < steps; ++step) {
    const int first = step * kOutputsPerScaleStep;
    __m256i sums[kHalfStepOutputs];
    for (int k = 0; k < kHalfStepOutputs; ++k) {
      const int a = first + k, b = first + k + kHalfStepOutputs;
      const int16_t* samplesA = in + filter.Start(a);
      const int16_t* samplesB = in + filter.Start(b);
      const int16_t* weightsA = filter.Weights(a);
      const int16_t* weightsB = filter.Weights(b);
      __m256i sum = _mm256_setzero_si256();
      for (int g = 0; g < groups; ++g) {
        const int offset = g * ScaleFilter::kTapGroup;
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(LoadPair(samplesA + offset, samplesB + offset),
                                                      LoadPair(weightsA + offset, weightsB + offset)));
      }
      sums[k] = sum;
    }
    // Three rounds of neighbour sums leave outputs first..first+3 | first+4..first+7.
    const __m256i totals = _mm256_hadd_epi32(_mm256_hadd_epi32(sums[0], sums[1]), _mm256_hadd_epi32(sums[2], sums[3]));
    const __m256i values = _mm256_srai_epi32(_mm256_add_epi32(totals, rounding), kAcrossShift);
    // Saturated to 16 and then to 8 bits: outputs first..first+3 and first+4..first+7 are
    // the first four bytes of each half.
    const __m256i words = _mm256_packs_epi32(values, values);
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const uint32_t low = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 0));
    const uint32_t high = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
    const uint64_t eight = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
    std::memcpy(out + first, &eight, sizeof eight);
  }
  return steps * kOutputsPerScaleStep;
}

CASTORA_AVX2 int BlendRowsAvx2(const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out) {
  const int pairs = (taps + 1) / 2;
  if (pairs > kMaxBlendPairs) return 0;  // an extreme reduction: the plain form does it
  __m256i pairWeights[kMaxBlendPairs];
  for (int k = 0; k < pairs; ++k) pairWeights[k] = WeightPair(weights[2 * k], 2 * k + 1 < taps ? weights[2 * k + 1] : 0);
  const int steps = width / kColumnsPerBlendStep;
  const __m256i rounding = _mm256_set1_epi32(kDownRounding);
  const __m256i zero = _mm256_setzero_si256();
  for (int step = 0; step < steps; ++step) {
    const int column = step * kColumnsPerBlendStep;
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256();
    for (int k = 0; k < pairs; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * k] + column));
      const __m256i b =
          2 * k + 1 < taps ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[2 * k + 1] + column)) : zero;
      low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), pairWeights[k]));
      high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), pairWeights[k]));
    }
    low = _mm256_srai_epi32(_mm256_add_epi32(low, rounding), kDownShift);
    high = _mm256_srai_epi32(_mm256_add_epi32(high, rounding), kDownShift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + column), _mm256_packs_epi32(low, high));  // in order again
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
