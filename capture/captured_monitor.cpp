/*
 * Looks the monitor up anew at each call, from the platform's current list, and keeps no state of
 * its own.
 */
#include "capture/captured_monitor.h"

#include <memory>
#include <vector>

#include "capture/capture_loop.h"
#include "capture/capture_platform.h"

namespace castora {

ScreenRect SD_CapturedMonitorNow() {
  std::shared_ptr<CapturePlatform> platform = ActiveCapturePlatform();
  const std::vector<ScreenRect> monitors = platform->MonitorRects();
  if (monitors.empty()) return platform->DesktopRect();
  // A negative index becomes a huge size_t and so falls to the first monitor.
  const size_t index = static_cast<size_t>(SD_ScreenIndex());
  return index < monitors.size() ? monitors[index] : monitors.front();
}

ScreenArea CapturedMonitor::CapturedArea() {
  const ScreenRect r = SD_CapturedMonitorNow();
  return ScreenArea{r.left, r.top, r.Width(), r.Height()};
}

}  // namespace castora
