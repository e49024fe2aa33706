#pragma once
// The x264 encoder (kind 0), set up for low-latency screen content: one thread, no
// look-ahead, no B pictures, CAVLC, average bitrate with a quantiser floor (a still
// picture stops taking bits once it looks right); every picture's NAL units come out of
// the same call. Repeated pictures are inserted into its stream (h264_repeat_pictures.h),
// and its bitrate follows the link while it runs.
#include <cstdint>
// x264.h needs the fixed-width integer types first.
#include <x264.h>

#include <vector>

#include "capture/h264_repeat_pictures.h"
#include "capture/video_encoder.h"

namespace castora {

// Fills the parameter block for the run (x264 defaults, then the run's values).
void FillX264Params(x264_param_t& param, int encodeWidth, int encodeHeight, int frameRate, int bitrate);
// The rate-control values for an average bitrate in kbit/s.
void SetX264Rate(x264_param_t& param, int kbitPerSecond);
// The lowest quantiser the rate control uses.
constexpr int kX264QpFloor = 18;

class X264Encoder : public VideoEncoder {
 public:
  ~X264Encoder() override { Close(); }
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) override;
  void ApplyKeyFrameRequest(bool forceIdr) override;
  NalUnit Encode(const I420Picture& input) override;
  NalUnit NextNal() override { return table_.Next(); }
  void Close() override;
  bool CanRepeat() const override { return handle_ && repeats_.CanRepeat(); }
  NalUnit EncodeRepeat() override;
  bool SetBitrate(int bitsPerSecond) override;
  uint32_t LastPictureBytes() const override { return lastBytes_; }

 private:
  x264_param_t param_{};
  x264_t* handle_ = nullptr;
  x264_picture_t input_{};
  x264_picture_t output_{};
  NalTable table_;
  H264RepeatPictures repeats_;
  std::vector<std::vector<uint8_t>> rewritten_;  // units whose frame number was moved on
  uint32_t lastBytes_ = 0;
  int openedKbit_ = 0;
};

}  // namespace castora
