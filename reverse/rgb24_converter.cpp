/*
 * Converts decoded YUV 4:2:0 pictures to RGB24 of the same size with libswscale. Prepare sets up
 * buffer and scaler for one size, and Convert takes pictures of that size only; after a failed
 * Prepare neither exists.
 */
#include "reverse/rgb24_converter.h"

#include <new>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace castora {
namespace {
constexpr size_t kScalerSlack = 64;
}  // namespace

// The product is formed in 64 bits, where two int values cannot overflow it.
bool PictureSizeAcceptable(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         static_cast<int64_t>(width) * height <= kMaxPicturePixels;
}

Rgb24Converter::~Rgb24Converter() { Release(); }

bool Rgb24Converter::Prepare(int width, int height) {
  Release();
  if (!PictureSizeAcceptable(width, height)) return false;
  // The scaler's vector code may write a little past the last pixel of a row: the
  // buffer has one spare row after the picture.
  size_t rowBytes = static_cast<size_t>(width) * 3;
  // For 640 x 480 this is 1920 * 480 + 1920 + 64 = 923584 bytes.
  size_t bytes = rowBytes * static_cast<size_t>(height) + rowBytes + kScalerSlack;
  rgb_.reset(new (std::nothrow) uint8_t[bytes]());
  if (!rgb_) return false;
  scaler_ = sws_getCachedContext(nullptr, width, height, AV_PIX_FMT_YUV420P, width, height,
                                 AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler_) {
    rgb_.reset();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool Rgb24Converter::Convert(const DecodedPicture& picture) {
  if (!scaler_ || !rgb_ || picture.width != width_ || picture.height != height_) return false;
  const uint8_t* const src[3] = {picture.planes[0], picture.planes[1], picture.planes[2]};
  const int srcStride[3] = {picture.yStride, picture.uvStride, picture.uvStride};
  uint8_t* const dst[1] = {rgb_.get()};
  // Rows follow each other without padding, so the stride is exactly three bytes a pixel.
  const int dstStride[1] = {width_ * 3};
  // sws_scale returns the number of rows written; fewer than the height counts as failure.
  return sws_scale(scaler_, src, srcStride, 0, height_, dst, dstStride) == height_;
}

void Rgb24Converter::Release() {
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  rgb_.reset();
  width_ = height_ = 0;
}

}  // namespace castora
