#pragma once
// A capture platform without a display: screens of given sizes whose content is the
// test pattern, one frame number further on every capture.
#include <atomic>
#include <memory>
#include <vector>

#include "capture/capture_platform.h"

namespace castora {

class PatternCapturePlatform : public CapturePlatform {
 public:
  explicit PatternCapturePlatform(std::vector<ScreenRect> monitors,
                                  ScreenRect desktop = ScreenRect{0, 0, 1920, 1080});
  std::vector<ScreenRect> MonitorRects() override { return monitors_; }
  ScreenRect DesktopRect() override { return desktop_; }
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override;
  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override;

  // Frames captured so far by the back ends of this platform.
  uint32_t FramesCaptured() const { return frames_.load(); }

 private:
  std::vector<ScreenRect> monitors_;
  ScreenRect desktop_;
  std::atomic<uint32_t> frames_{0};
};

}  // namespace castora
