/*
 * Holds the portable row steps of the scaler: BGRA to 16-bit samples, blending several rows into
 * one, and scaling a row across to bytes. The functions ending in From start at a given index so
 * that they can finish what a vector step began; the Portable ones run them from zero over the
 * whole row.
 */
#include "capture/scaled_rows.h"

namespace castora::scaled_rows {
namespace {

constexpr int kInt16Min = -32768;
constexpr int kInt16Max = 32767;
constexpr int kByteMax = 255;

// Negative kernel weights can push a blend past the sample range, and a plain cast would wrap such
// a value to the opposite extreme.
inline int16_t Saturate16(int value) {
  return static_cast<int16_t>(value < kInt16Min ? kInt16Min : value > kInt16Max ? kInt16Max : value);
}

inline uint8_t SaturateByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > kByteMax ? kByteMax : value); }

inline int16_t LumaSample(const uint8_t* p) {
  return static_cast<int16_t>((kYB * p[0] + kYG * p[1] + kYR * p[2] + kLumaOffset) >> kLumaShift);
}

}  // namespace

void BgraRowToSamplesFrom(int firstPair, const uint8_t* bgra, int width, int16_t* y, int16_t* u, int16_t* v) {
  const int pairs = (width + 1) / 2;
  // The index counts pairs, so pair 4 starts at byte 32 and fills y[8] and y[9]. With width 5
  // there are 3 pairs, and the last one writes y[4] alone.
  for (int i = firstPair; i < pairs; ++i) {
    const uint8_t* a = bgra + i * 8;
    const bool alone = 2 * i + 1 >= width;  // the last pixel of an odd width pairs with itself
    const uint8_t* b = alone ? a : a + 4;
    y[2 * i] = LumaSample(a);
    if (!alone) y[2 * i + 1] = LumaSample(b);
    // A lone last pixel is added to itself, so the sum always covers two pixels and the same shift
    // fits both cases.
    const int sb = a[0] + b[0], sg = a[1] + b[1], sr = a[2] + b[2];
    u[i] = static_cast<int16_t>((kUB * sb + kUG * sg + kUR * sr + kChromaOffset) >> kChromaShift);
    v[i] = static_cast<int16_t>((kVB * sb + kVG * sg + kVR * sr + kChromaOffset) >> kChromaShift);
  }
}

void ScaleRowFrom(int first, const int16_t* in, const ScaleFilter& filter, uint8_t* out) {
  const int taps = filter.Taps();
  for (int i = first; i < filter.TargetSize(); ++i) {
    const int16_t* samples = in + filter.Start(i);
    const int16_t* weights = filter.Weights(i);
    int sum = 0;
    // Only the real taps are summed, since the padding weights after them are zero.
    for (int k = 0; k < taps; ++k) sum += weights[k] * samples[k];
    out[i] = SaturateByte((sum + kAcrossRounding) >> kAcrossShift);
  }
}

void BlendRowsFrom(int first, const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out) {
  for (int i = first; i < width; ++i) {
    int sum = 0;
    // Each column is blended separately, and the result stays at 16 bits so that the reduction to
    // bytes happens once, in the across step.
    for (int k = 0; k < taps; ++k) sum += weights[k] * rows[k][i];
    out[i] = Saturate16((sum + kDownRounding) >> kDownShift);
  }
}

void BgraRowToSamplesPortable(const uint8_t* bgra, int width, int16_t* y, int16_t* u, int16_t* v) {
  BgraRowToSamplesFrom(0, bgra, width, y, u, v);
}

void ScaleRowPortable(const int16_t* in, const ScaleFilter& filter, uint8_t* out) { ScaleRowFrom(0, in, filter, out); }

void BlendRowsPortable(const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out) {
  BlendRowsFrom(0, rows, weights, taps, width, out);
}

}  // namespace castora::scaled_rows
