#include "capture/bgra_to_i420.h"

namespace castora {
namespace {

// Coefficients in 1/65536: Y = 16 + (65.481 R + 128.553 G + 24.966 B) / 255,
// U = 128 + (-37.797 R - 74.203 G + 112 B) / 255, V = 128 + (112 R - 93.786 G - 18.214 B) / 255.
constexpr int kYR = 16829, kYG = 33039, kYB = 6416;
constexpr int kUR = -9714, kUG = -19070, kUB = 28784;
constexpr int kVR = 28784, kVG = -24103, kVB = -4681;
constexpr int kYOffset = (16 << 16) + (1 << 15);
constexpr int kCOffset = (128 << 18) + (1 << 17);  // chroma from the sum of four pixels

inline uint8_t LumaOf(const uint8_t* p) { return static_cast<uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + kYOffset) >> 16); }

// One pair of rows (the second may be the first again at the bottom of an odd height).
void ConvertRowPair(const uint8_t* row0, const uint8_t* row1, int width, uint8_t* y0, uint8_t* y1, uint8_t* u,
                    uint8_t* v) {
  const int pairs = width / 2;
  for (int i = 0; i < pairs; ++i) {
    const uint8_t* a = row0 + i * 8;
    const uint8_t* b = row1 + i * 8;
    y0[2 * i] = LumaOf(a);
    y0[2 * i + 1] = LumaOf(a + 4);
    y1[2 * i] = LumaOf(b);
    y1[2 * i + 1] = LumaOf(b + 4);
    const int sb = a[0] + a[4] + b[0] + b[4];
    const int sg = a[1] + a[5] + b[1] + b[5];
    const int sr = a[2] + a[6] + b[2] + b[6];
    u[i] = static_cast<uint8_t>((kUR * sr + kUG * sg + kUB * sb + kCOffset) >> 18);
    v[i] = static_cast<uint8_t>((kVR * sr + kVG * sg + kVB * sb + kCOffset) >> 18);
  }
  if (width % 2) {  // the last column pairs with itself
    const uint8_t* a = row0 + (width - 1) * 4;
    const uint8_t* b = row1 + (width - 1) * 4;
    y0[width - 1] = LumaOf(a);
    y1[width - 1] = LumaOf(b);
    const int sb = 2 * (a[0] + b[0]), sg = 2 * (a[1] + b[1]), sr = 2 * (a[2] + b[2]);
    u[pairs] = static_cast<uint8_t>((kUR * sr + kUG * sg + kUB * sb + kCOffset) >> 18);
    v[pairs] = static_cast<uint8_t>((kVR * sr + kVG * sg + kVB * sb + kCOffset) >> 18);
  }
}

}  // namespace

void BgraToI420(const uint8_t* bgra, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
                uint8_t* v, int vStride) {
  if (width <= 0 || height <= 0) return;
  const long stride = static_cast<long>(width) * 4;
  for (int r = 0; r < height; r += 2) {
    const bool lastAlone = r + 1 >= height;
    const uint8_t* row0 = bgra + r * stride;
    const uint8_t* row1 = lastAlone ? row0 : row0 + stride;
    uint8_t* y0 = y + static_cast<long>(r) * yStride;
    uint8_t* y1 = lastAlone ? y0 : y0 + yStride;
    ConvertRowPair(row0, row1, width, y0, y1, u + static_cast<long>(r / 2) * uStride, v + static_cast<long>(r / 2) * vStride);
  }
}

}  // namespace castora
