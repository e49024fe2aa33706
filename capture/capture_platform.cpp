#include "capture/capture_platform.h"

#include <mutex>

#include "capture/display_topology.h"
#include "platform/trace.h"

namespace castora {
namespace {

// Stands in while nothing is installed: no screens and no back end, so a run fails
// visibly instead of capturing some display nobody chose.
class NoCapturePlatform : public CapturePlatform {
 public:
  std::vector<ScreenRect> MonitorRects() override { return {}; }
  ScreenRect DesktopRect() override { return ScreenRect{}; }
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext&) override { return nullptr; }
  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext&) override { return nullptr; }
};

// No display layout to change: nothing to extend onto, nothing forced.
class NoDisplayTopology : public DisplayTopology {
 public:
  bool VirtualOutputAvailable() override { return false; }
  void RemoveLeftovers() override {}
  TopologyResult Extend(int, int) override { return TopologyResult::kNotSupported; }
  TopologyResult InternalOnly() override { return TopologyResult::kNotSupported; }
  TopologyResult ExtendOntoAttached() override { return TopologyResult::kNotSupported; }
  TopologyResult ReapplyLayout(int, int) override { return TopologyResult::kNotSupported; }
  bool ForcedTargetActive() override { return false; }
};

// The display services the program installed at start (written at start-up and by
// tests, read by the capture thread and the main dialog's thread).
struct InstalledDisplay {
  std::mutex mutex;
  std::shared_ptr<CapturePlatform> platform;
  std::shared_ptr<DisplayTopology> topology;
};

InstalledDisplay& Installed() {
  static InstalledDisplay installed;
  return installed;
}

}  // namespace

void SetCapturePlatform(std::shared_ptr<CapturePlatform> platform) {
  InstalledDisplay& d = Installed();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.platform = std::move(platform);
}

bool HasCapturePlatform() {
  InstalledDisplay& d = Installed();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.platform != nullptr;
}

std::shared_ptr<CapturePlatform> ActiveCapturePlatform() {
  InstalledDisplay& d = Installed();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.platform) return d.platform;
  TraceWrite("No capture platform installed\n");
  return std::make_shared<NoCapturePlatform>();
}

void SetDisplayTopology(std::shared_ptr<DisplayTopology> topology) {
  InstalledDisplay& d = Installed();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.topology = std::move(topology);
}

std::shared_ptr<DisplayTopology> ActiveDisplayTopology() {
  InstalledDisplay& d = Installed();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.topology) return d.topology;
  return std::make_shared<NoDisplayTopology>();
}

}  // namespace castora
