/*
 * Offers the INI functions in two forms: calls that read the file each time, and a Snapshot that
 * reads it once when built and answers from memory, so later changes to the file do not show in
 * it.
 */
#include "shell/private_profile.h"

#include "shell/ini_file.h"

namespace castora::profile {

std::string ReadString(const std::string& path, const char* section, const char* key,
                       const std::string& default_value, size_t max_chars) {
  // section and key must not be null, since each is turned into a std::string for this call.
  return ini::GetString(path, section, key, default_value, max_chars);
}

int ReadInt(const std::string& path, const char* section, const char* key, int default_value) {
  return ini::GetInt(path, section, key, default_value);
}

bool WriteString(const std::string& path, const char* section, const char* key, const std::string& value) {
  return ini::WriteString(path, section, key, value);
}

struct Snapshot::Contents {
  ini::IniContents ini;
};

Snapshot::Snapshot(const std::string& path)
    : contents_(std::make_unique<Contents>(Contents{ini::IniContents::Read(path)})) {}
// Defaulted here, where Contents is a complete type, because the unique_ptr must be able to delete
// it.
Snapshot::~Snapshot() = default;

std::string Snapshot::ReadString(const char* section, const char* key, const std::string& default_value,
                                 size_t max_chars) const {
  return contents_->ini.GetString(section, key, default_value, max_chars);
}

int Snapshot::ReadInt(const char* section, const char* key, int default_value) const {
  return contents_->ini.GetInt(section, key, default_value);
}

}  // namespace castora::profile
