#pragma once
// The row steps of the scaled conversion, in a plain and a vector form that give the same
// results. Samples between the steps are 16-bit: Y, U and V times 64 (kSampleFraction
// bits below the point). Weights come from a ScaleFilter (1/16384).
//
//   BGRA rows --BgraRowToSamples--> Y rows (full width), U and V rows (half width)
//             --BlendRows (per plane, down)--> one 16-bit row of the source width
//             --ScaleRow (per plane, across)--> one 8-bit row of the picture
#include <cstdint>

#include "capture/scale_filter.h"

namespace castora::scaled_rows {

inline constexpr int kSampleFraction = 6;
// Luma and chroma weights in 1/16384 (BT.601 limited range: Y 16..235, U/V 16..240):
// Y = 16 + (65.481 R + 128.553 G + 24.966 B) / 255, U = 128 + (-37.797 R - 74.203 G + 112 B) / 255,
// V = 128 + (112 R - 93.786 G - 18.214 B) / 255.
inline constexpr int kWeightBits = 14;
inline constexpr int kYB = 1604, kYG = 8260, kYR = 4207;
inline constexpr int kUB = 7196, kUG = -4768, kUR = -2428;
inline constexpr int kVB = -1170, kVG = -6026, kVR = 7196;
inline constexpr int kLumaShift = kWeightBits - kSampleFraction;
inline constexpr int kLumaOffset = (16 << kWeightBits) + (1 << (kLumaShift - 1));
// Chroma comes from the sum of two neighbouring pixels: one more bit of shift.
inline constexpr int kChromaShift = kWeightBits - kSampleFraction + 1;
inline constexpr int kChromaOffset = (128 << (kWeightBits + 1)) + (1 << (kChromaShift - 1));
// The down step keeps the samples' fraction; the across step rounds to 8 bits.
inline constexpr int kDownShift = ScaleFilter::kWeightBits;
inline constexpr int kDownRounding = 1 << (kDownShift - 1);
inline constexpr int kAcrossShift = ScaleFilter::kWeightBits + kSampleFraction;
inline constexpr int kAcrossRounding = 1 << (kAcrossShift - 1);

// Samples a row buffer must hold past its width for the vector forms.
inline constexpr int kRowPadding = 32;

// One BGRA row of `width` pixels: y gets `width` samples, u and v (width + 1) / 2, each
// from a pair of pixels (the last pixel of an odd width pairs with itself).
void BgraRowToSamplesPortable(const uint8_t* bgra, int width, int16_t* y, int16_t* u, int16_t* v);
// The down step: out[i] = sum over k < taps of weights[k] x rows[k][i], 16-bit samples.
void BlendRowsPortable(const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out);
// The across step: out[i] = sum of weights x samples from filter.Start(i), to 8 bits
// (0..255); `in` holds filter.SourceSize() samples and is readable for PaddedTaps()
// past any start.
void ScaleRowPortable(const int16_t* in, const ScaleFilter& filter, uint8_t* out);

// The vector forms: same results; each returns how many leading outputs it did (the
// plain form does the rest).
int BgraRowToSamplesAvx2(const uint8_t* bgra, int width, int16_t* y, int16_t* u, int16_t* v);
int BlendRowsAvx2(const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out);
int ScaleRowAvx2(const int16_t* in, const ScaleFilter& filter, uint8_t* out);

// The plain form from a given output on (after the vector form did the leading ones).
void BgraRowToSamplesFrom(int firstPair, const uint8_t* bgra, int width, int16_t* y, int16_t* u, int16_t* v);
void BlendRowsFrom(int first, const int16_t* const* rows, const int16_t* weights, int taps, int width, int16_t* out);
void ScaleRowFrom(int first, const int16_t* in, const ScaleFilter& filter, uint8_t* out);

}  // namespace castora::scaled_rows
