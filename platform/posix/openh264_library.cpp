/*
 * Keeps one process-wide library path behind a mutex and tests whether the dynamic loader can open
 * it.
 */
#include "platform/openh264_library.h"

#include <dlfcn.h>

#include <mutex>

namespace castora {
namespace {
std::mutex g_mutex;
std::string& Path() {
  static std::string path = "libopenh264.so.7";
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

bool OpenH264LibraryLoadable() {
  // The lock covers just the copying of the path, so a slow dlopen does not block the other
  // callers.
  void* handle = dlopen(OpenH264LibraryPath().c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}
}  // namespace castora
