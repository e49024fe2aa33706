#include "platform/single_instance.h"

#include <windows.h>

#include "platform/win/wide_text.h"

namespace castora {

// The guard is a named mutex in the user's session namespace; its name is the guard's name.
SingleInstanceGuard::SingleInstanceGuard(std::string name) : path_(std::move(name)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (handle_ != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool SingleInstanceGuard::Acquire() {
  if (handle_ != kNoHandle) return true;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, win::Widen(path_).c_str());
  if (!mutex) {
    problem_ = "CreateMutexW failed with error " + std::to_string(GetLastError());
    return false;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
  return true;
}

}  // namespace castora
