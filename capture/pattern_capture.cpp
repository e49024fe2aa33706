#include "capture/pattern_capture.h"

#include "capture/test_pattern.h"

namespace castora {
namespace {

class PatternBackend : public CaptureBackend {
 public:
  PatternBackend(const CaptureContext& context, std::atomic<uint32_t>& frames)
      : context_(context), frames_(frames) {}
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
    generator_->Render(frames_.fetch_add(1), packet.data);
    FinishFrame(packet, w, h, context_.videoClock);
    return kCaptureFrame;
  }

  void Release() override { generator_.reset(); }

 private:
  CaptureContext context_;
  std::atomic<uint32_t>& frames_;
  std::unique_ptr<TestPatternGenerator> generator_;
};

}  // namespace

PatternCapturePlatform::PatternCapturePlatform(std::vector<ScreenRect> monitors, ScreenRect desktop)
    : monitors_(std::move(monitors)), desktop_(desktop) {}

std::unique_ptr<CaptureBackend> PatternCapturePlatform::CreateFastBackend(const CaptureContext& context) {
  return std::make_unique<PatternBackend>(context, frames_);
}

std::unique_ptr<CaptureBackend> PatternCapturePlatform::CreateFallbackBackend(const CaptureContext& context) {
  return std::make_unique<PatternBackend>(context, frames_);
}

}  // namespace castora
