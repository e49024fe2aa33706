// The hardware encoder behind the encoder thread's seam. It writes its packets into the
// NAL queue itself, so an encode call gives no unit back; keyframe requests are not
// passed on (the encoder keeps its own group of pictures).
#include "capture/win/mf/hw_mft.h"

namespace castora {
namespace {

class HwMftEncoder final : public VideoEncoder {
 public:
  ~HwMftEncoder() override { Close(); }
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) override {
    open_ = hwMFT_InithwMFTEncoder(encodeWidth, encodeHeight, frameRate, bitrate);
    return open_;
  }
  void StartStream(DataPacketQueue* nalQueue) override {
    if (open_) hwMFT_StartStream(nalQueue);
  }
  void ApplyKeyFrameRequest(bool) override {}
  NalUnit Encode(const I420Picture& input) override {
    if (open_) hwMFT_EncodeFrame(input);
    return {};
  }
  NalUnit NextNal() override { return {}; }
  void Close() override {
    if (open_) hwMFT_CloseEncoder();
    open_ = false;
  }

 private:
  bool open_ = false;
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeHardwareEncoder() { return std::make_unique<HwMftEncoder>(); }

}  // namespace castora
