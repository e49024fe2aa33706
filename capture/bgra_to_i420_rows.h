#pragma once
// The conversion of one pair of BGRA rows, shared by the plain and the vector forms of
// BgraToI420. Fixed point: Y = 16 + (65.481 R + 128.553 G + 24.966 B) / 255,
// U = 128 + (-37.797 R - 74.203 G + 112 B) / 255, V = 128 + (112 R - 93.786 G - 18.214 B) / 255,
// luma in 1/65536, chroma from the sum of a 2x2 block in 1/262144, rounded.
#include <cstdint>

namespace castora::bgra_rows {

inline constexpr int kYR = 16829, kYG = 33039, kYB = 6416;
inline constexpr int kUR = -9714, kUG = -19070, kUB = 28784;
inline constexpr int kVR = 28784, kVG = -24103, kVB = -4681;
inline constexpr int kLumaShift = 16;
inline constexpr int kChromaShift = 18;  // 16 for the coefficients, 2 for the four pixels
inline constexpr int kYOffset = (16 << kLumaShift) + (1 << (kLumaShift - 1));
inline constexpr int kCOffset = (128 << kChromaShift) + (1 << (kChromaShift - 1));

// Converts columns firstColumn (even) .. width-1 of one row pair; the second row may be
// the first again at the bottom of an odd height. Any processor.
void ConvertRowPairPortable(const uint8_t* row0, const uint8_t* row1, int firstColumn, int width, uint8_t* y0,
                            uint8_t* y1, uint8_t* u, uint8_t* v);

// Converts the leading columns of one row pair in steps of kVectorColumns with AVX2,
// with exactly the results of the portable form; returns how many columns it did.
inline constexpr int kVectorColumns = 16;
int ConvertRowPairAvx2(const uint8_t* row0, const uint8_t* row1, int width, uint8_t* y0, uint8_t* y1, uint8_t* u,
                       uint8_t* v);

// True when this processor runs the AVX2 form.
bool Avx2Available();

}  // namespace castora::bgra_rows
