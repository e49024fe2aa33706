#include "capture/capture_platform.h"

#include <mutex>

#include "capture/x11/x11_capture_platform.h"

namespace castora {
namespace {
std::mutex g_platformMutex;
std::shared_ptr<CapturePlatform> g_platform;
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

}  // namespace castora
