/*
 * Supplies captured frames by rendering a numbered test pattern into the caller's packet. The
 * platform owns one Motion object and its back ends hold a reference to it, so they share a single
 * frame counter and still state, and the platform must outlive them. A back end needs Initialize
 * before Capture, and Release returns it to the uninitialized state.
 */
#include "capture/pattern_capture.h"

#include "capture/test_pattern.h"

namespace castora {
namespace {

class PatternBackend : public CaptureBackend {
 public:
  PatternBackend(const CaptureContext& context, PatternCapturePlatform::Motion& motion)
      : context_(context), motion_(motion) {}
  const char* Name() const override { return "Pattern"; }

  bool Initialize() override {
    const int w = context_.rect.Width();
    const int h = context_.rect.Height();
    if (w <= 0 || h <= 0) return false;
    generator_ = std::make_unique<TestPatternGenerator>(w, h);
    return true;
  }

  int Capture(DataPacket& packet) override {
    if (!generator_) return kCaptureFailed;
    const int w = generator_->Width();
    const int h = generator_->Height();
    if (!packet.Reserve(static_cast<uint32_t>(w) * h * 4)) return kCaptureFailed;
    // The number is taken only after the buffer is reserved, so a failed reservation uses none up.
    // It also advances while the screen is still, so motion resumes at the current count and not
    // at the frozen frame.
    const uint32_t frame = motion_.frames.fetch_add(1);
    generator_->Render(motion_.still.load() ? motion_.stillFrame.load() : frame, packet.data);
    FinishFrame(packet, w, h, context_.videoClock);
    delivered_ = true;
    return kCaptureFrame;
  }

  void Release() override {
    generator_.reset();
    delivered_ = false;
  }
  bool ScreenUnchanged() override { return delivered_ && motion_.still.load(); }

 private:
  CaptureContext context_;
  PatternCapturePlatform::Motion& motion_;
  std::unique_ptr<TestPatternGenerator> generator_;
  bool delivered_ = false;
};

}  // namespace

PatternCapturePlatform::PatternCapturePlatform(std::vector<ScreenRect> monitors, ScreenRect desktop)
    : monitors_(std::move(monitors)), desktop_(desktop) {}

void PatternCapturePlatform::SetStill(bool still) {
  // The counter holds the next number, so after 5 captures the frame shown is 4. It is stored
  // before the flag so that a capture on another thread that sees still also sees this number.
  motion_.stillFrame = motion_.frames.load() > 0 ? motion_.frames.load() - 1 : 0;
  motion_.still = still;
}

std::unique_ptr<CaptureBackend> PatternCapturePlatform::CreateFastBackend(const CaptureContext& context) {
  return std::make_unique<PatternBackend>(context, motion_);
}

std::unique_ptr<CaptureBackend> PatternCapturePlatform::CreateFallbackBackend(const CaptureContext& context) {
  return std::make_unique<PatternBackend>(context, motion_);
}

}  // namespace castora
