#include "capture/x11/x11_capture_platform.h"

#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "capture/x11/x11_connection.h"
#include "capture/x11/xgetimage_backend.h"
#include "capture/x11/xshm_backend.h"

namespace castora {
namespace {

// The monitor list is asked at each run start and, by touch injection and cursor
// reports, many times a second from the session's threads: one connection kept for it
// (opened again after a lost server), used under a lock.
class X11CapturePlatform : public CapturePlatform {
 public:
  std::vector<ScreenRect> MonitorRects() override {
    std::vector<ScreenRect> rects;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Connected()) return rects;
    X11Connection& connection = connection_;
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
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Connected()) return ScreenRect{};
    // Asked of the server: the size this connection saw when it opened may be old.
    Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!connection_.CheckedReply([&] {
          return XGetGeometry(connection_.display(), connection_.Root(), &root, &x, &y, &width, &height, &border,
                              &depth) != 0;
        }))
      return ScreenRect{};
    return ScreenRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  }

  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override {
    return std::make_unique<XShmBackend>(context);
  }

  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override {
    return std::make_unique<XGetImageBackend>(context);
  }

 private:
  // The display named by DISPLAY; a connection to another display (DISPLAY changed since,
  // as tests do) or a lost one is replaced.
  bool Connected() {
    const char* name = std::getenv("DISPLAY");
    const std::string wanted = name ? name : "";
    if (connection_.Alive() && wanted == openedName_) return true;
    openedName_ = wanted;
    return connection_.Open();
  }

  std::mutex mutex_;
  X11Connection connection_;
  std::string openedName_;
};

}  // namespace

std::shared_ptr<CapturePlatform> MakeX11CapturePlatform() { return std::make_shared<X11CapturePlatform>(); }

}  // namespace castora
