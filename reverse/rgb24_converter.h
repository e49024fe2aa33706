#pragma once
// Converts decoded YUV 4:2:0 pictures to packed RGB24 (R, G, B) of the same size, with
// one scaler and one buffer per picture size.
#include <cstdint>
#include <memory>

#include "reverse/my_openh264_decoder.h"

struct SwsContext;

namespace castora {

// Largest picture side and area the player accepts; the size comes from the
// receiver's stream, so it is bounded before anything is allocated.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = 8192LL * 4608LL;

bool PictureSizeAcceptable(int width, int height);

class Rgb24Converter {
 public:
  Rgb24Converter() = default;
  ~Rgb24Converter();
  Rgb24Converter(const Rgb24Converter&) = delete;
  Rgb24Converter& operator=(const Rgb24Converter&) = delete;

  // Allocates a zeroed buffer of width * height * 3 bytes and a bicubic scaler for that
  // size. False (nothing kept) when the size is out of bounds or allocation fails.
  bool Prepare(int width, int height);
  bool Convert(const DecodedPicture& picture);
  void Release();

  const uint8_t* Rgb() const { return rgb_.get(); }
  bool HasBuffer() const { return rgb_ != nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  SwsContext* scaler_ = nullptr;
  std::unique_ptr<uint8_t[]> rgb_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace castora
