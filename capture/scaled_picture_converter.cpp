/*
 * Converts and scales a frame in one pass by feeding each source row to three plane scalers, one
 * each for Y, U and V. Prepare must succeed before Convert, which reports no failure itself.
 */
#include "capture/scaled_picture_converter.h"

#include "capture/bgra_to_i420_rows.h"
#include "capture/scaled_rows.h"

namespace castora {

bool ScaledPictureConverter::Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight,
                                     bool vector) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || encodeWidth <= 0 || encodeHeight <= 0) return false;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  vector_ = vector && bgra_rows::Avx2Available();
  // Chroma is halved across by pairing pixels but keeps every source row, and its scaler does the
  // rest: for 1920 x 1080 to 1280 x 720 it goes from 960 x 1080 to 640 x 360. Odd sizes round up.
  const int sourcePairs = (sourceWidth + 1) / 2;
  const int chromaWidth = (encodeWidth + 1) / 2, chromaHeight = (encodeHeight + 1) / 2;
  if (!luma_.Prepare(sourceWidth, sourceHeight, encodeWidth, encodeHeight, vector_) ||
      !blue_.Prepare(sourcePairs, sourceHeight, chromaWidth, chromaHeight, vector_) ||
      !red_.Prepare(sourcePairs, sourceHeight, chromaWidth, chromaHeight, vector_)) {
    return false;
  }
  return true;
}

void ScaledPictureConverter::Convert(const uint8_t* bgra, const I420Picture& picture) {
  luma_.Begin(picture.planes[0], picture.strides[0]);
  blue_.Begin(picture.planes[1], picture.strides[1]);
  red_.Begin(picture.planes[2], picture.strides[2]);
  const long stride = static_cast<long>(sourceWidth_) * 4;
  for (int row = 0; row < sourceHeight_; ++row) {
    const uint8_t* pixels = bgra + row * stride;
    // These pointers are good for this row only, as RowFilled moves each scaler on to another ring
    // slot.
    int16_t* y = luma_.RowToFill();
    int16_t* u = blue_.RowToFill();
    int16_t* v = red_.RowToFill();
    // The result counts finished pixel pairs, not pixels, and the portable step resumes at that
    // pair.
    const int done = vector_ ? scaled_rows::BgraRowToSamplesAvx2(pixels, sourceWidth_, y, u, v) : 0;
    scaled_rows::BgraRowToSamplesFrom(done, pixels, sourceWidth_, y, u, v);
    luma_.RowFilled();
    blue_.RowFilled();
    red_.RowFilled();
  }
}

}  // namespace castora
