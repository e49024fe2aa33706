/*
 * Provides the benchmark's screen source on Windows. Monitor and desktop geometry is passed
 * through from the regular Windows platform, while capture backends are made here, so that a run
 * measures GDI whatever else the regular platform could offer.
 */
#include "bench/capture/screen_source.h"

#include "capture/win/gdi_backend.h"
#include "capture/win/win_capture_platform.h"

namespace castora::bench {
namespace {

// The desktop's monitors, captured by GDI only (the path every system has).
class GdiOnlyPlatform : public CapturePlatform {
 public:
  std::vector<ScreenRect> MonitorRects() override { return desktop_->MonitorRects(); }
  ScreenRect DesktopRect() override { return desktop_->DesktopRect(); }
  // Null means there is no fast backend, which leaves the GDI one below.
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext&) override { return nullptr; }
  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override {
    return std::make_unique<GdiBackend>(context);
  }

 private:
  std::shared_ptr<CapturePlatform> desktop_ = MakeWindowsCapturePlatform();
};

}  // namespace

const char* const kScreenSourceName = "gdi";
std::shared_ptr<CapturePlatform> MakeScreenSource() { return std::make_shared<GdiOnlyPlatform>(); }

}  // namespace castora::bench
