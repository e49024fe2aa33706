/*
 * Converts packed BGRA pixels to planar I420 two rows at a time: each pixel gets its own luma, and
 * each 2x2 block shares one U and one V. Both public functions go through Convert, which may let
 * an AVX2 routine do the left part of a row pair and has the portable routine finish from the
 * column where that stopped.
 */
#include "capture/bgra_to_i420.h"

#include "capture/bgra_to_i420_rows.h"

namespace castora {
namespace bgra_rows {
namespace {

inline uint8_t LumaOf(const uint8_t* p) {
  return static_cast<uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + kYOffset) >> kLumaShift);
}

// Takes sums over four samples, 0 to 1020 each, rather than averages, so callers must add up
// exactly four.
inline void ChromaOf(int sb, int sg, int sr, uint8_t* u, uint8_t* v) {
  *u = static_cast<uint8_t>((kUR * sr + kUG * sg + kUB * sb + kCOffset) >> kChromaShift);
  *v = static_cast<uint8_t>((kVR * sr + kVG * sg + kVB * sb + kCOffset) >> kChromaShift);
}

}  // namespace

// Columns left of firstColumn are left alone. It must be even, because halving it gives the index
// of the first 2x2 block to convert.
void ConvertRowPairPortable(const uint8_t* row0, const uint8_t* row1, int firstColumn, int width, uint8_t* y0,
                            uint8_t* y1, uint8_t* u, uint8_t* v) {
  const int pairs = width / 2;
  for (int i = firstColumn / 2; i < pairs; ++i) {
    const uint8_t* a = row0 + i * 8;
    const uint8_t* b = row1 + i * 8;
    y0[2 * i] = LumaOf(a);
    y0[2 * i + 1] = LumaOf(a + 4);
    y1[2 * i] = LumaOf(b);
    y1[2 * i + 1] = LumaOf(b + 4);
    ChromaOf(a[0] + a[4] + b[0] + b[4], a[1] + a[5] + b[1] + b[5], a[2] + a[6] + b[2] + b[6], u + i, v + i);
  }
  // With width 5, pairs is 2: the loop covers columns 0 to 3, and column 4 gets chroma sample 2.
  // Doubling its two pixels keeps the sum at four samples.
  if (width % 2) {  // the last column pairs with itself
    const uint8_t* a = row0 + (width - 1) * 4;
    const uint8_t* b = row1 + (width - 1) * 4;
    y0[width - 1] = LumaOf(a);
    y1[width - 1] = LumaOf(b);
    ChromaOf(2 * (a[0] + b[0]), 2 * (a[1] + b[1]), 2 * (a[2] + b[2]), u + pairs, v + pairs);
  }
}

}  // namespace bgra_rows

namespace {

void Convert(const uint8_t* bgra, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride, uint8_t* v,
             int vStride, bool vector) {
  if (width <= 0 || height <= 0) return;
  const long stride = static_cast<long>(width) * 4;
  for (int r = 0; r < height; r += 2) {
    const bool lastAlone = r + 1 >= height;
    const uint8_t* row0 = bgra + r * stride;
    // An odd last row pairs with itself. Pointing y1 at y0 as well makes the second luma write
    // repeat the same values instead of running past the plane.
    const uint8_t* row1 = lastAlone ? row0 : row0 + stride;
    uint8_t* y0 = y + static_cast<long>(r) * yStride;
    uint8_t* y1 = lastAlone ? y0 : y0 + yStride;
    uint8_t* uRow = u + static_cast<long>(r / 2) * uStride;
    uint8_t* vRow = v + static_cast<long>(r / 2) * vStride;
    const int done = vector ? bgra_rows::ConvertRowPairAvx2(row0, row1, width, y0, y1, uRow, vRow) : 0;
    bgra_rows::ConvertRowPairPortable(row0, row1, done, width, y0, y1, uRow, vRow);
  }
}

}  // namespace

void BgraToI420(const uint8_t* bgra, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
                uint8_t* v, int vStride) {
  // The processor is asked once, on the first call, and the answer is kept.
  static const bool vector = bgra_rows::Avx2Available();
  Convert(bgra, width, height, y, yStride, u, uStride, v, vStride, vector);
}

void BgraToI420Portable(const uint8_t* bgra, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
                        uint8_t* v, int vStride) {
  Convert(bgra, width, height, y, yStride, u, uStride, v, vStride, false);
}

}  // namespace castora
