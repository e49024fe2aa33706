#include "virtmon/log_file_platform.h"

#include <fcntl.h>
#include <io.h>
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

// FILE_FLAG_OPEN_REPARSE_POINT opens a link at path itself, which is then refused, as
// is a file with a second name (a hard link). Other writers are kept out by the sharing
// mode, and the size is read only once the file is held, so a file that another writer
// holds is never cut.
FILE* OpenExclusive(const std::string& path, long long appendLimit) {
  HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  const bool plainFile = GetFileInformationByHandle(handle, &info) &&
                         !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                         info.nNumberOfLinks == 1 && GetFileSizeEx(handle, &size);
  const LARGE_INTEGER start{};
  const bool startAfresh = plainFile && size.QuadPart > appendLimit;
  if (!plainFile || (startAfresh && (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)))) {
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* file = _fdopen(fd, "ab");
  if (!file) _close(fd);  // closes the handle too
  return file;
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
