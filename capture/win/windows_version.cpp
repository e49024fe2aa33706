#include "capture/win/windows_version.h"

#include <windows.h>

namespace castora {
namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

OSVERSIONINFOW KernelVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto getVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                          : nullptr;
  if (!getVersion || getVersion(&info) != 0) {
    info.dwMajorVersion = 0;
    info.dwMinorVersion = 0;
  }
  return info;
}

}  // namespace

bool WindowsVersionAtLeast(unsigned major, unsigned minor) {
  static const OSVERSIONINFOW version = KernelVersion();
  if (version.dwMajorVersion != major) return version.dwMajorVersion > major;
  return version.dwMinorVersion >= minor;
}

}  // namespace castora
