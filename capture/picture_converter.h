#pragma once
// Scales and converts a captured BGRA frame into the run's I420 input picture
// (BT.601 limited range). Scaled sizes go through libswscale (bicubic); the unscaled
// case uses the direct conversion, which gives the same picture at a fraction of the
// cost. Set up once per run.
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
  bool Unscaled() const { return unscaled_; }
  // Forces libswscale for the unscaled case too (comparison in tests).
  void SetAlwaysLibswscale(bool on) { alwaysLibswscale_ = on; }
  void Release();

 private:
  SwsContext* scaler_ = nullptr;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  bool unscaled_ = false;
  bool alwaysLibswscale_ = false;
};

}  // namespace castora
