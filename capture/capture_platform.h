#pragma once
// The display the capture side works on: its screen list and its two capture back
// ends (the fast one is tried first, the fallback when it cannot be set up). The
// program installs its system's display at start (the X11 one on Linux); tests and
// benchmarks install a synthetic one. Without one, the screen list is empty and no back
// end can be set up: a run captures nothing and says so in the trace.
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
  // The capture thread's own steps on this display, at its start and at its end
  // (nothing by default).
  virtual void CaptureThreadStarts() {}
  virtual void CaptureThreadEnds() {}
};

// Installs the platform used by the next run; null removes it.
void SetCapturePlatform(std::shared_ptr<CapturePlatform> platform);
// The installed platform, or one without monitors or back ends (with a trace line)
// when none is installed. Never null.
std::shared_ptr<CapturePlatform> ActiveCapturePlatform();
// True when a platform is installed.
bool HasCapturePlatform();

}  // namespace castora
