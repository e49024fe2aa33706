#pragma once
// The private-profile functions the settings file is read and written with: a missing
// file, section or key gives the default; a non-numeric integer reads as 0; writing
// creates the file (not its folder). Texts are UTF-8 here whatever the file holds.
// POSIX: the project's own INI reader and writer; Windows: the system's functions.
#include <cstddef>
#include <memory>
#include <string>

namespace castora::profile {

// The value cut to at most max_chars characters.
std::string ReadString(const std::string& path, const char* section, const char* key,
                       const std::string& default_value, size_t max_chars);
int ReadInt(const std::string& path, const char* section, const char* key, int default_value);
bool WriteString(const std::string& path, const char* section, const char* key, const std::string& value);

// One reading of the file for a loader that reads many keys: every value comes from the
// file as it was when the snapshot was made, and the file is read once (POSIX), however
// large it is. On Windows the values come from the system's functions.
class Snapshot {
 public:
  explicit Snapshot(const std::string& path);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  std::string ReadString(const char* section, const char* key, const std::string& default_value,
                         size_t max_chars) const;
  int ReadInt(const char* section, const char* key, int default_value) const;

 private:
  struct Contents;
  std::unique_ptr<Contents> contents_;
};

}  // namespace castora::profile
