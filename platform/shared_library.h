#pragma once
// The system's dynamic loader, as far as the program needs it.
#include <string>

namespace castora {

// The OpenH264 library's file name on this system.
extern const char* const kOpenH264LibraryFileName;

// True when the loader can load the library at `path` now (it is unloaded again).
bool SharedLibraryLoads(const std::string& path);

}  // namespace castora
