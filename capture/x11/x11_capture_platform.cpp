#include "capture/x11/x11_capture_platform.h"

#include <X11/extensions/Xrandr.h>

#include "capture/x11/x11_connection.h"
#include "capture/x11/xgetimage_backend.h"
#include "capture/x11/xshm_backend.h"

namespace castora {
namespace {

class X11CapturePlatform : public CapturePlatform {
 public:
  std::vector<ScreenRect> MonitorRects() override {
    std::vector<ScreenRect> rects;
    X11Connection connection;
    if (!connection.Open()) return rects;
    Display* d = connection.display();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor) ||
        (major == 1 && minor < 5) || major < 1) {
      return rects;
    }
    int count = 0;
    XRRMonitorInfo* monitors = nullptr;
    connection.Checked([&] {
      monitors = XRRGetMonitors(d, connection.Root(), True, &count);
      return monitors != nullptr;
    });
    for (int i = 0; monitors && i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      rects.push_back(ScreenRect{m.x, m.y, m.x + m.width, m.y + m.height});
    }
    if (monitors) XRRFreeMonitors(monitors);
    return rects;
  }

  ScreenRect DesktopRect() override {
    X11Connection connection;
    if (!connection.Open()) return ScreenRect{};
    return ScreenRect{0, 0, connection.RootWidth(), connection.RootHeight()};
  }

  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override {
    return std::make_unique<XShmBackend>(context);
  }

  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override {
    return std::make_unique<XGetImageBackend>(context);
  }
};

}  // namespace

std::shared_ptr<CapturePlatform> MakeX11CapturePlatform() { return std::make_shared<X11CapturePlatform>(); }

}  // namespace castora
