#include "capture/win/win_capture_platform.h"

#include <windows.h>

#include "capture/win/dxgi_backend.h"
#include "capture/win/gdi_backend.h"
#include "capture/win/monitor_list.h"
#include "platform/trace.h"

namespace castora {
namespace {

class WindowsCapturePlatform : public CapturePlatform {
 public:
  explicit WindowsCapturePlatform(DuplicationFactory duplication) : duplication_(std::move(duplication)) {}

  std::vector<ScreenRect> MonitorRects() override { return PrimaryFirst(EnumerateMonitors()); }

  // The desktop window's rectangle (the primary monitor's).
  ScreenRect DesktopRect() override {
    RECT r{};
    if (!GetWindowRect(GetDesktopWindow(), &r)) return ScreenRect{};
    return ScreenRect{r.left, r.top, r.right, r.bottom};
  }

  // Desktop duplication exists on every system the program runs on (Windows 8 on).
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override {
    return std::make_unique<DxgiBackend>(context, duplication_());
  }

  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override {
    return std::make_unique<GdiBackend>(context);
  }

  // The system the capture runs on (desktop composition is always on there).
  void CaptureThreadStarts() override { TraceWrite("Win8\n"); }

 private:
  DuplicationFactory duplication_;
};

}  // namespace

std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform() { return MakeWindowsCapturePlatform(MakeDxgiDuplication); }

std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform(DuplicationFactory duplication) {
  return std::make_shared<WindowsCapturePlatform>(std::move(duplication));
}

}  // namespace castora
