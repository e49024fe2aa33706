#pragma once
// The x264 encoder (kind 0), set up for low-latency screen content: one thread, no
// look-ahead, no B pictures, CAVLC, average bitrate; every picture's NAL units come out
// of the same call.
#include <cstdint>
// x264.h needs the fixed-width integer types first.
#include <x264.h>

#include "capture/video_encoder.h"

namespace castora {

// Fills the parameter block for the run (x264 defaults, then the run's values).
void FillX264Params(x264_param_t& param, int encodeWidth, int encodeHeight, int frameRate, int bitrate);

class X264Encoder : public VideoEncoder {
 public:
  ~X264Encoder() override { Close(); }
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) override;
  void ApplyKeyFrameRequest(bool forceIdr) override;
  NalUnit Encode(const I420Picture& input) override;
  NalUnit NextNal() override { return table_.Next(); }
  void Close() override;

 private:
  x264_param_t param_{};
  x264_t* handle_ = nullptr;
  x264_picture_t input_{};
  x264_picture_t output_{};
  NalTable table_;
};

}  // namespace castora
