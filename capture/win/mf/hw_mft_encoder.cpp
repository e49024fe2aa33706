// The hardware encoder behind the encoder thread's seam. It writes its packets into the
// NAL queue itself, so an encode call gives no unit back. A transform that fails (a
// failure event, a refused picture) is replaced by a new one; after repeated failures
// without a packet in between the encoder reports itself unusable and the encoder thread
// goes on with x264.
#include "capture/win/mf/hw_mft.h"
#include "platform/trace.h"

namespace castora {
namespace {

// Replacements of a failed transform in a row (no packet came from the one replaced)
// before the hardware is given up for the run.
constexpr int kRestartsBeforeGivingUp = 3;
// Hand-overs of one picture: to the transform in place and, when it fails, to its
// replacement.
constexpr int kHandOversPerPicture = 2;

class HwMftEncoder final : public VideoEncoder {
 public:
  ~HwMftEncoder() override { Close(); }
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) override {
    width_ = encodeWidth;
    height_ = encodeHeight;
    frameRate_ = frameRate;
    bitrate_ = bitrate;
    openedBitrate_ = bitrate;
    open_ = hwMFT_InithwMFTEncoder(encodeWidth, encodeHeight, frameRate, bitrate);
    usable_ = open_;
    return open_;
  }
  void StartStream(DataPacketQueue* nalQueue) override {
    nalQueue_ = nalQueue;
    if (open_) hwMFT_StartStream(nalQueue);
  }
  void ApplyKeyFrameRequest(bool forceIdr) override {
    if (open_ && forceIdr) hwMFT_ForceKeyFrame();
  }
  void NoteFrameTimes(const FrameTimes& times) override { times_ = times; }
  NalUnit Encode(const I420Picture& input) override {
    for (int handOver = 0; handOver < kHandOversPerPicture && open_; ++handOver) {
      if (hwMFT_Failed() && !Restart()) break;
      hwMFT_EncodeFrame(input, times_);
      if (!hwMFT_Failed()) break;
    }
    return {};
  }
  NalUnit NextNal() override { return {}; }
  void Close() override {
    if (open_) hwMFT_CloseEncoder();
    open_ = false;
  }
  bool Usable() const override { return usable_; }
  // The link's bitrate, never above the run's; a replacement transform opens at it too.
  bool SetBitrate(int bitsPerSecond) override {
    if (!open_ || bitsPerSecond <= 0) return false;
    bitrate_ = bitsPerSecond < openedBitrate_ ? bitsPerSecond : openedBitrate_;
    hwMFT_SetBitrate(bitrate_);
    return true;
  }

 private:
  // Replaces the failed transform with a new one on the same stream; false (the encoder
  // closed and unusable) when the hardware fails too often or no longer opens.
  bool Restart() {
    if (hwMFT_PacketsWritten() > 0) restartsInRow_ = 0;
    if (++restartsInRow_ > kRestartsBeforeGivingUp) {
      TraceF("hwMFT: the encoder failed %d times in a row, it is given up\n", restartsInRow_);
      return GiveUp();
    }
    TraceWrite("hwMFT: the encoder failed, a new one is opened\n");
    hwMFT_CloseEncoder();
    if (!hwMFT_InithwMFTEncoder(width_, height_, frameRate_, bitrate_)) {
      TraceWrite("hwMFT: the encoder does not open again\n");
      open_ = false;
      usable_ = false;
      return false;
    }
    hwMFT_StartStream(nalQueue_);  // a new transform starts with an IDR picture
    return true;
  }
  bool GiveUp() {
    Close();
    usable_ = false;
    return false;
  }

  int width_ = 0;
  int height_ = 0;
  int frameRate_ = 0;
  int bitrate_ = 0;
  int openedBitrate_ = 0;
  DataPacketQueue* nalQueue_ = nullptr;
  FrameTimes times_;
  bool open_ = false;
  bool usable_ = false;
  int restartsInRow_ = 0;
};

}  // namespace

std::unique_ptr<VideoEncoder> MakeHardwareEncoder() { return std::make_unique<HwMftEncoder>(); }

}  // namespace castora
