/*
 * Reads the four-part version from the running executable's own version resource, giving nullopt
 * when a step fails.
 */
#include "platform/program_version.h"

#include <windows.h>

#include <vector>

namespace castora {
namespace {
constexpr DWORD kMaxPathChars = 32768;  // the longest path the wide API accepts
}

std::optional<ProgramFileVersion> OwnFileVersion() {
  std::vector<wchar_t> path(kMaxPathChars, L'\0');
  DWORD length = GetModuleFileNameW(nullptr, path.data(), kMaxPathChars);
  // A path that does not fit is cut and reported as the full buffer size, so that length counts as
  // failure.
  if (length == 0 || length >= kMaxPathChars) return std::nullopt;
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(path.data(), 0, size, block.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixed_size = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size) || !fixed ||
      fixed_size < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  // Each 32-bit word holds two parts: 0x00010002 and 0x00030004 give 1, 2, 3, 4.
  return ProgramFileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                            HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

}  // namespace castora
