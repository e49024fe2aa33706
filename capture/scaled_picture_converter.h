#pragma once
// BGRA to I420 with a downscale, in one pass over the frame: every source row is turned
// into 16-bit Y, U and V samples (U and V from pixel pairs), and the three planes are
// scaled with the cubic kernel (the one of libswscale's bicubic mode, applied the same
// way, so the picture is the same within rounding) as the rows arrive. BT.601 limited range. Vector steps on processors
// with AVX2. Buffers are sized once per run; a frame allocates nothing.
#include <cstdint>

#include "capture/plane_scaler.h"
#include "capture/video_encoder.h"

namespace castora {

class ScaledPictureConverter {
 public:
  // vector: use the AVX2 steps when this processor has them.
  bool Prepare(int sourceWidth, int sourceHeight, int encodeWidth, int encodeHeight, bool vector = true);
  // One frame of the source size (stride = width * 4) into the picture's planes.
  void Convert(const uint8_t* bgra, const I420Picture& picture);

 private:
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  bool vector_ = false;
  PlaneScaler luma_;
  PlaneScaler blue_;  // U
  PlaneScaler red_;   // V
};

}  // namespace castora
