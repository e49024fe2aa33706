/*
 * Wraps the Windows library loader behind untyped pointers, so that callers need no Windows types.
 */
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/win/wide_text.h"

namespace castora {

const char* const kOpenH264LibraryFileName = "libopenh264.dll";

bool SharedLibraryLoads(const std::string& path) {
  HMODULE module = LoadLibraryW(win::Widen(path).c_str());
  if (!module) return false;
  // This drops just the reference taken above; a library already loaded elsewhere in the process
  // stays loaded.
  FreeLibrary(module);
  return true;
}

void* LoadSharedLibrary(const std::string& path) {
  return reinterpret_cast<void*>(LoadLibraryW(win::Widen(path).c_str()));
}

void* SharedLibrarySymbol(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

void UnloadSharedLibrary(void* library) {
  if (library) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

int SharedLibraryLoadError() {
  // Later system calls on the thread can overwrite this value, so ask right after the failed load.
  const DWORD error = GetLastError();
  return error ? static_cast<int>(error) : ERROR_MOD_NOT_FOUND;
}

}  // namespace castora
