#pragma once
// The OpenH264 encoder (kind 1), loaded at run time from the system's shared library.
// One spatial layer, one slice, CAVLC. An IDR picture is listed as three units: the
// sequence parameter set, the picture parameter set, and both again followed by the
// IDR slice.
#include <wels/codec_api.h>

#include <cstdint>
#include <vector>

#include "capture/video_encoder.h"

namespace castora {

// The run's values over the library's defaults.
void FillOpenH264Params(SEncParamExt& param, int encodeWidth, int encodeHeight, int frameRate, int bitrate);

class OpenH264Encoder : public VideoEncoder {
 public:
  ~OpenH264Encoder() override { Close(); }
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) override;
  void ApplyKeyFrameRequest(bool forceIdr) override;
  NalUnit Encode(const I420Picture& input) override;
  NalUnit NextNal() override { return table_.Next(); }
  void Close() override;

  // The source time stamp of the last encoded picture as the library reported it.
  long long LastSourceTimestamp() const { return output_.uiTimeStamp; }

 private:
  using CreateFn = int (*)(ISVCEncoder**);
  using DestroyFn = void (*)(ISVCEncoder*);

  ISVCEncoder* encoder_ = nullptr;
  DestroyFn destroy_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  uint32_t pictureCounter_ = 0;
  SSourcePicture source_{};
  SFrameBSInfo output_{};
  NalTable table_;
  std::vector<uint8_t> idrUnit_;  // parameter sets and IDR slice together
};

}  // namespace castora
