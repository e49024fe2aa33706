/*
 * Finds the user's local application data folder, empty on failure, and creates folders,
 * converting paths to wide text for the Windows calls.
 */
#include "platform/app_data.h"

#include <windows.h>
#include <shlobj.h>

#include "platform/win/wide_text.h"

namespace castora {

std::string LocalAppDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
  return win::Narrow(folder);
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

bool EnsureDirectory(const std::string& path) {
  std::wstring wide = win::Widen(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
  // A name already taken is a success only when it belongs to a folder, not to a file.
  if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EnsureDirectoryPath(const std::string& path) {
  // Levels after the drive ("C:\\") or the share of a network path.
  for (size_t slash = path.find_first_of("\\/", 3); slash != std::string::npos;
       slash = path.find_first_of("\\/", slash + 1))
    EnsureDirectory(path.substr(0, slash));
  // Only this last level decides the result. For "C:\\a\\b" the loop makes "C:\\a" from the slash
  // at index 4, and this call makes the whole path.
  return EnsureDirectory(path);
}

}  // namespace castora
