#pragma once
// BGRA to I420 without scaling: BT.601 limited range (Y 16..235, U/V 16..240), chroma
// the mean of each 2x2 block. The same picture libswscale gives, at a fraction of the
// cost; scaled conversions stay with libswscale. On processors with AVX2 most of each
// row is converted sixteen pixels at a time, to the same bytes.
#include <cstdint>

namespace castora {

void BgraToI420(const uint8_t* bgra, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
                uint8_t* v, int vStride);

// The same conversion without vector instructions (what BgraToI420 must match).
void BgraToI420Portable(const uint8_t* bgra, int width, int height, uint8_t* y, int yStride, uint8_t* u, int uStride,
                        uint8_t* v, int vStride);

}  // namespace castora
