#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace castora {

const char* const kOpenH264LibraryFileName = "libopenh264.so.7";

bool SharedLibraryLoads(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void* LoadSharedLibrary(const std::string& path) {
  errno = 0;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* SharedLibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void UnloadSharedLibrary(void* library) {
  if (library) dlclose(library);
}

// The loader gives no error number; ENOENT ("not found") stands in when it set none.
int SharedLibraryLoadError() { return errno ? errno : ENOENT; }

}  // namespace castora
