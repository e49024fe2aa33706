#include "virtmon/log_file_platform.h"

#include <share.h>
#include <windows.h>

#include <vector>

namespace castora::virtmon::platform {
namespace {

// The file's texts are in the Simplified Chinese ANSI code page.
constexpr UINT kFileCodePage = 936;

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
  const int n =
      WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

}  // namespace

LocalTime NowLocal() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

FILE* OpenExclusive(const std::string& path, bool startAfresh) {
  return _wfsopen(Wide(path).c_str(), startAfresh ? L"wb" : L"ab", _SH_DENYWR);
}

// The path of the process's main module up to its last backslash.
std::string ExecutableFolder() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      std::wstring exe(path.data(), n);
      const size_t slash = exe.rfind(L'\\');
      return slash == std::wstring::npos ? std::string() : Narrow(exe.substr(0, slash + 1), CP_UTF8);
    }
    path.resize(path.size() * 2);
  }
}

std::string ToFileText(const std::string& message) { return Narrow(Wide(message), kFileCodePage); }

}  // namespace castora::virtmon::platform
