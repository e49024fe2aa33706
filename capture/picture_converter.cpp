#include "capture/picture_converter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace castora {

bool PictureConverter::Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight) {
  Release();
  if (sourceWidth <= 0 || sourceHeight <= 0 || encodeWidth <= 0 || encodeHeight <= 0) return false;
  scaler_ = sws_getCachedContext(nullptr, sourceWidth, sourceHeight, AV_PIX_FMT_BGRA, encodeWidth, encodeHeight,
                                 AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  return scaler_ != nullptr;
}

bool PictureConverter::Convert(const uint8_t* bgra, I420Picture& picture) {
  if (!scaler_ || !bgra) return false;
  const uint8_t* const source[1] = {bgra};
  const int sourceStride[1] = {sourceWidth_ * 4};
  return sws_scale(scaler_, source, sourceStride, 0, sourceHeight_, picture.planes, picture.strides) > 0;
}

void PictureConverter::Release() {
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
}

}  // namespace castora
