#include "platform/shared_library.h"

#include <windows.h>

#include "platform/win/wide_text.h"

namespace castora {

const char* const kOpenH264LibraryFileName = "libopenh264.dll";

bool SharedLibraryLoads(const std::string& path) {
  HMODULE module = LoadLibraryW(win::Widen(path).c_str());
  if (!module) return false;
  FreeLibrary(module);
  return true;
}

}  // namespace castora
