#pragma once
// A capture platform without a display: screens of given sizes whose content is the
// test pattern, one frame number further on every capture, or a still one: then the
// back ends say that the screen is unchanged once they delivered it.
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
  // The screen stops at the frame shown now (or moves on again).
  void SetStill(bool still);

  struct Motion {
    std::atomic<uint32_t> frames{0};
    std::atomic<bool> still{false};
    std::atomic<uint32_t> stillFrame{0};
  };

 private:
  std::vector<ScreenRect> monitors_;
  ScreenRect desktop_;
  Motion motion_;
  std::atomic<uint32_t>& frames_ = motion_.frames;
};

}  // namespace castora
