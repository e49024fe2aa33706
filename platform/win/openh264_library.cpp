/*
 * Keeps the OpenH264 library's path behind a mutex and tests whether Windows can load it.
 */
#include "platform/openh264_library.h"

#include <windows.h>

#include <mutex>

#include "platform/win/wide_text.h"

namespace castora {
namespace {
std::mutex g_mutex;
std::string& Path() {
  static std::string path = "libopenh264.dll";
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
  // The path is a copy, so the mutex is already free while the load runs the library's start-up
  // code.
  HMODULE module = LoadLibraryW(win::Widen(OpenH264LibraryPath()).c_str());
  if (!module) return false;
  FreeLibrary(module);
  return true;
}
}  // namespace castora
