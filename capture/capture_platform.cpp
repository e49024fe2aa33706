#include "capture/capture_platform.h"

#include <mutex>

#include "capture/display_topology.h"
#include "capture/x11/x11_capture_platform.h"
#include "capture/x11/x11_display_topology.h"

namespace castora {
namespace {
std::mutex g_platformMutex;
std::shared_ptr<CapturePlatform> g_platform;
std::mutex g_topologyMutex;
std::shared_ptr<DisplayTopology> g_topology;
}  // namespace

void SetCapturePlatform(std::shared_ptr<CapturePlatform> platform) {
  std::lock_guard<std::mutex> lock(g_platformMutex);
  g_platform = std::move(platform);
}

std::shared_ptr<CapturePlatform> ActiveCapturePlatform() {
  std::lock_guard<std::mutex> lock(g_platformMutex);
  if (!g_platform) g_platform = MakeX11CapturePlatform();
  return g_platform;
}

void SetDisplayTopology(std::shared_ptr<DisplayTopology> topology) {
  std::lock_guard<std::mutex> lock(g_topologyMutex);
  g_topology = std::move(topology);
}

std::shared_ptr<DisplayTopology> ActiveDisplayTopology() {
  std::lock_guard<std::mutex> lock(g_topologyMutex);
  if (!g_topology) g_topology = MakeX11DisplayTopology();
  return g_topology;
}

}  // namespace castora
