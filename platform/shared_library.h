#pragma once
// The system's dynamic loader, as far as the program needs it.
#include <string>

namespace castora {

// The OpenH264 library's file name on this system.
extern const char* const kOpenH264LibraryFileName;

// True when the loader can load the library at `path` now (it is unloaded again).
bool SharedLibraryLoads(const std::string& path);

// Loads the library at `path`; null when the loader cannot (SharedLibraryLoadError then
// says why, as the system numbers it).
void* LoadSharedLibrary(const std::string& path);
// The address of an exported function; null when the library has none of that name.
void* SharedLibrarySymbol(void* library, const char* name);
void UnloadSharedLibrary(void* library);
// The reason of the last failed LoadSharedLibrary on this thread (never 0).
int SharedLibraryLoadError();

}  // namespace castora
