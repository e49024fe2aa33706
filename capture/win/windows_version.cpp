/*
 * Reads the system version through two ntdll functions looked up by name at run time, so a missing
 * export gives a failed check instead of a program that does not load. The at-least check compares
 * against a version read once and kept; the exact check asks again on each call.
 */
#include "capture/win/windows_version.h"

#include <windows.h>

namespace castora {
namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD* major, DWORD* minor, DWORD* build);

template <typename Fn>
Fn NtdllFunction(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name))) : nullptr;
}

OSVERSIONINFOW KernelVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  auto getVersion = NtdllFunction<RtlGetVersionFn>("RtlGetVersion");
  if (!getVersion || getVersion(&info) != 0) {
    // With 0.0 a check for any real version answers false.
    info.dwMajorVersion = 0;
    info.dwMinorVersion = 0;
  }
  return info;
}

}  // namespace

bool WindowsVersionAtLeast(unsigned major, unsigned minor) {
  static const OSVERSIONINFOW version = KernelVersion();
  // The minor number counts only between equal majors: 10.0 passes for 6.2 although 0 is below 2.
  if (version.dwMajorVersion != major) return version.dwMajorVersion > major;
  return version.dwMinorVersion >= minor;
}

bool NtVersionNumbersAre(unsigned major, unsigned minor) {
  auto getNumbers = NtdllFunction<RtlGetNtVersionNumbersFn>("RtlGetNtVersionNumbers");
  if (!getNumbers) return false;
  DWORD ntMajor = 0, ntMinor = 0, build = 0;
  getNumbers(&ntMajor, &ntMinor, &build);
  return ntMajor == major && ntMinor == minor;
}

}  // namespace castora
