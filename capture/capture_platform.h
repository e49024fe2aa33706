#pragma once
// The display the capture side works on: its screen list and its two capture back
// ends (the fast one is tried first, the fallback when it cannot be set up). The X11
// display is the default; tests and benchmarks install a synthetic one.
#include <memory>
#include <vector>

#include "capture/capture_backend.h"
#include "capture/screen_rect.h"

namespace castora {

class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;
  // The monitors of the display in the display's order; empty when it reports none.
  virtual std::vector<ScreenRect> MonitorRects() = 0;
  // The rectangle of the whole desktop (the root window).
  virtual ScreenRect DesktopRect() = 0;
  virtual std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) = 0;
  virtual std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) = 0;
};

// Installs the platform used by the next run; null restores the X11 display.
void SetCapturePlatform(std::shared_ptr<CapturePlatform> platform);
std::shared_ptr<CapturePlatform> ActiveCapturePlatform();

}  // namespace castora
