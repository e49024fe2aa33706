#include "capture/win/win_capture_platform.h"

#include <windows.h>

#include "capture/win/desktop_composition.h"
#include "capture/win/dxgi_backend.h"
#include "capture/win/gdi_backend.h"
#include "capture/win/monitor_list.h"
#include "capture/win/windows_version.h"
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

  // Desktop duplication exists from Windows 8 on; older systems go to GDI at once.
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override {
    if (!WindowsVersionAtLeast(6, 2)) return nullptr;
    return std::make_unique<DxgiBackend>(context, duplication_());
  }

  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override {
    return std::make_unique<GdiBackend>(context);
  }

  // Desktop composition can be switched off before Windows 8 only; the capture wants it
  // on there, at the thread's start and again at its end.
  void CaptureThreadStarts() override {
    TraceWrite(WindowsVersionAtLeast(6, 2) ? "Win8\n" : "Win7\n");
    EnsureCompositionOnBeforeWindows8();
  }
  void CaptureThreadEnds() override { EnsureCompositionOnBeforeWindows8(); }

 private:
  DuplicationFactory duplication_;
};

}  // namespace

std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform() { return MakeWindowsCapturePlatform(MakeDxgiDuplication); }

std::shared_ptr<CapturePlatform> MakeWindowsCapturePlatform(DuplicationFactory duplication) {
  return std::make_shared<WindowsCapturePlatform>(std::move(duplication));
}

}  // namespace castora
