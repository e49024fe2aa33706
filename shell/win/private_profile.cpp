#include "shell/private_profile.h"

#include <windows.h>

#include <vector>

#include "platform/win/wide_text.h"

namespace castora::profile {
namespace {

// A new file starts with this mark so that the profile writer keeps UTF-16 text;
// without it the writer uses the ANSI code page and non-Latin values are lost.
constexpr unsigned char kUtf16LeByteOrderMark[] = {0xFF, 0xFE};

void CreateUnicodeFileIfMissing(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;  // exists already, or cannot be made: the writer decides
  DWORD written = 0;
  WriteFile(file, kUtf16LeByteOrderMark, sizeof kUtf16LeByteOrderMark, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

std::string ReadString(const std::string& path, const char* section, const char* key,
                       const std::string& default_value, size_t max_chars) {
  std::vector<wchar_t> buffer(max_chars + 1, L'\0');
  DWORD length = GetPrivateProfileStringW(win::Widen(section).c_str(), win::Widen(key).c_str(),
                                          win::Widen(default_value).c_str(), buffer.data(),
                                          static_cast<DWORD>(buffer.size()), win::Widen(path).c_str());
  return win::Narrow(std::wstring_view(buffer.data(), length));
}

int ReadInt(const std::string& path, const char* section, const char* key, int default_value) {
  return static_cast<int>(GetPrivateProfileIntW(win::Widen(section).c_str(), win::Widen(key).c_str(),
                                                default_value, win::Widen(path).c_str()));
}

bool WriteString(const std::string& path, const char* section, const char* key, const std::string& value) {
  std::wstring file = win::Widen(path);
  CreateUnicodeFileIfMissing(file);
  return WritePrivateProfileStringW(win::Widen(section).c_str(), win::Widen(key).c_str(),
                                    win::Widen(value).c_str(), file.c_str()) != FALSE;
}

// The system's functions keep their own copy of the file.
struct Snapshot::Contents {
  std::string path;
};

Snapshot::Snapshot(const std::string& path) : contents_(std::make_unique<Contents>(Contents{path})) {}
Snapshot::~Snapshot() = default;

std::string Snapshot::ReadString(const char* section, const char* key, const std::string& default_value,
                                 size_t max_chars) const {
  return profile::ReadString(contents_->path, section, key, default_value, max_chars);
}

int Snapshot::ReadInt(const char* section, const char* key, int default_value) const {
  return profile::ReadInt(contents_->path, section, key, default_value);
}

}  // namespace castora::profile
