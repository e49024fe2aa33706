/*
 * Holds the process-wide path of the OpenH264 library behind a mutex.
 */
#include "platform/openh264_library.h"

#include <mutex>

#include "platform/shared_library.h"

namespace castora {
namespace {
std::mutex g_mutex;
// Hands out a reference to the shared string, so callers must hold g_mutex while they use it.
std::string& Path() {
  static std::string path = kOpenH264LibraryFileName;
  return path;
}
}  // namespace

std::string OpenH264LibraryPath() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Path();
}

void SetOpenH264LibraryPath(std::string path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Path() = std::move(path);
}

// Works on a copy of the path, so the lock is not held during loading.
bool OpenH264LibraryLoadable() { return SharedLibraryLoads(OpenH264LibraryPath()); }

}  // namespace castora
