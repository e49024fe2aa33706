#pragma once
// Scales and converts a captured BGRA frame into the run's I420 input picture
// (BT.601 limited range). The unscaled case uses the direct conversion; scaled sizes use
// the one-pass cubic scaler, or libswscale's bicubic mode when chosen (the same picture
// at several times the cost; kept so that the two can be compared). Odd unscaled sizes
// stay with libswscale. Set up once per run.
#include <cstdint>

#include "capture/scaled_picture_converter.h"
#include "capture/video_encoder.h"

struct SwsContext;

namespace castora {

// How scaled sizes are converted.
enum class ScaledConversion { kOwnCubic, kLibswscaleBicubic };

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
  // True when the frames go through libswscale.
  bool UsesLibswscale() const { return scaler_ != nullptr; }
  // Takes effect at the next Prepare.
  void SetScaledConversion(ScaledConversion choice) { scaledConversion_ = choice; }
  // Forces libswscale for the unscaled case too (comparison in tests).
  void SetAlwaysLibswscale(bool on) { alwaysLibswscale_ = on; }
  void Release();

 private:
  SwsContext* scaler_ = nullptr;
  ScaledPictureConverter ownScaler_;
  ScaledConversion scaledConversion_ = ScaledConversion::kOwnCubic;
  bool ownScaled_ = false;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  bool unscaled_ = false;
  bool alwaysLibswscale_ = false;
};

}  // namespace castora
