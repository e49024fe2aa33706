#pragma once
// Scales and converts a captured BGRA frame into the run's I420 input picture
// (libswscale, bicubic, BT.601 limited range). Set up once per run.
#include <cstdint>

#include "capture/video_encoder.h"

struct SwsContext;

namespace castora {

class PictureConverter {
 public:
  PictureConverter() = default;
  ~PictureConverter() { Release(); }
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Source: sourceWidth x sourceHeight BGRA; destination: encode size at the top left.
  bool Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight);
  // Converts one frame of the source size (stride = width * 4) into the picture.
  bool Convert(const uint8_t* bgra, I420Picture& picture);
  void Release();

 private:
  SwsContext* scaler_ = nullptr;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
};

}  // namespace castora
