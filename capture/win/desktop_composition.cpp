/*
 * Loads the DWM library at run time and looks its functions up by name at each call, so that a
 * missing library or function gives false instead of keeping the program from starting.
 */
#include "capture/win/desktop_composition.h"

#include <windows.h>

#include "capture/win/windows_version.h"

namespace castora {
namespace {

using IsEnabledFn = HRESULT(WINAPI*)(BOOL*);
using EnableFn = HRESULT(WINAPI*)(UINT);

template <typename Fn>
Fn Lookup(void* library, const char* name) {
  if (!library) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
}

}  // namespace

DesktopComposition::DesktopComposition() {
  if (WindowsVersionAtLeast(6, 0)) library_ = LoadLibraryW(L"DWMAPI");
}

DesktopComposition::~DesktopComposition() {
  if (library_) FreeLibrary(static_cast<HMODULE>(library_));
}

bool DesktopComposition::Enabled() const {
  auto isEnabled = Lookup<IsEnabledFn>(library_, "DwmIsCompositionEnabled");
  BOOL enabled = FALSE;
  return isEnabled && SUCCEEDED(isEnabled(&enabled)) && enabled;
}

bool DesktopComposition::Enable(bool on) const {
  auto enable = Lookup<EnableFn>(library_, "DwmEnableComposition");
  return enable && SUCCEEDED(enable(on ? 1u : 0u));
}

void EnsureCompositionOnBeforeWindows8() {
  // Goes on only for versions 6.0 and 6.1 (Vista and Windows 7).
  if (WindowsVersionAtLeast(6, 2) || !WindowsVersionAtLeast(6, 0)) return;
  DesktopComposition composition;
  // A state that cannot be read counts as off too; a failed switch is ignored.
  if (!composition.Enabled()) composition.Enable(true);
}

}  // namespace castora
