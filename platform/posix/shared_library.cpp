#include "platform/shared_library.h"

#include <dlfcn.h>

namespace castora {

const char* const kOpenH264LibraryFileName = "libopenh264.so.7";

bool SharedLibraryLoads(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

}  // namespace castora
