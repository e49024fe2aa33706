#include "capture/win/win_capture_platform.h"

#include <windows.h>

#include "capture/win/dxgi_backend.h"
#include "capture/win/gdi_backend.h"
#include "capture/win/monitor_list.h"
#include "capture/win/windows_version.h"

namespace castora {
namespace {

class WindowsCapturePlatform : public CapturePlatform {
 public:
  std::vector<ScreenRect> MonitorRects() override { return PrimaryFirst(EnumerateMonitors()); }

  // The desktop window's rectangle (the primary monitor's).
  ScreenRect DesktopRect() override {
    RECT r{};
    if (!GetWindowRect(GetDesktopWindow(), &r)) return ScreenRect{};
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  }

  // Desktop duplication exists from Windows 8 on; older systems go to GDI at once.
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override {
    if (!WindowsVersionAtLeast(6, 2)) return nullptr;
    return std::make_unique<DxgiBackend>(context);
  }

  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override {
    return std::make_unique<GdiBackend>(context);
  }
};

}  // namespace

std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform() { return std::make_shared<WindowsCapturePlatform>(); }

}  // namespace castora
