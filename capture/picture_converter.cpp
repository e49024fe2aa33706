/*
 * Converts BGRA frames to I420 along one of three routes: direct conversion, the own cubic scaler
 * or libswscale. Prepare picks the route from the sizes and settings and records it in unscaled_,
 * ownScaled_ or scaler_; Convert merely follows that record.
 */
#include "capture/picture_converter.h"

#include "capture/bgra_to_i420.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace castora {

bool PictureConverter::Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight) {
  // Clearing the old route first means that a failed Prepare leaves none, and Convert then returns
  // false.
  Release();
  if (sourceWidth <= 0 || sourceHeight <= 0 || encodeWidth <= 0 || encodeHeight <= 0) return false;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  // Odd sizes stay with libswscale, whose chroma for them is a small rescale.
  unscaled_ = sourceWidth == encodeWidth && sourceHeight == encodeHeight && sourceWidth % 2 == 0 &&
              sourceHeight % 2 == 0 && !alwaysLibswscale_;
  if (unscaled_) return true;
  // An unscaled 1365 x 767 frame is neither direct nor scaled, so it falls through to libswscale
  // whatever the chosen scaled conversion is.
  const bool scaled = sourceWidth != encodeWidth || sourceHeight != encodeHeight;
  if (scaled && scaledConversion_ == ScaledConversion::kOwnCubic && !alwaysLibswscale_) {
    ownScaled_ = ownScaler_.Prepare(sourceWidth, sourceHeight, encodeWidth, encodeHeight);
    return ownScaled_;
  }
  scaler_ = sws_getCachedContext(nullptr, sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, encodeWidth, encodeHeight,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  return scaler_ != nullptr;
}

bool PictureConverter::Convert(const uint8_t* bgra, I420Picture& picture) {
  if (!bgra) return false;
  if (unscaled_) {
    BgraToI420(bgra, sourceWidth_, sourceHeight_, picture.planes[0], picture.strides[0], picture.planes[1],
               picture.strides[1], picture.planes[2], picture.strides[2]);
    return true;
  }
  if (ownScaled_) {
    ownScaler_.Convert(bgra, picture);
    return true;
  }
  if (!scaler_) return false;
  const uint8_t* const source[1] = {bgra};
  const int sourceStride[1] = {sourceWidth_ * 4};
  // The return value is the number of rows written, so zero or a negative error code counts as
  // failure.
  return sws_scale(scaler_, source, sourceStride, 0, sourceHeight_, picture.planes, picture.strides) > 0;
}

// The two settings survive, because Prepare calls this before it reads them.
void PictureConverter::Release() {
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  unscaled_ = false;
  ownScaled_ = false;
}

}  // namespace castora
