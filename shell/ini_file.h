#pragma once
// A small INI reader and writer with the private-profile rules the settings file was
// made with: a missing file, section or key gives the default; integers read their
// leading decimal digits (a non-numeric value reads as 0); section and key names are
// matched without regard to case; writing creates the file, replaces or appends one
// key and keeps every other line as it was. Bytes are kept as they are (no encoding).
//
// The file is read whole into memory and every key is looked up there. Only a regular
// file is read; a FIFO, device or folder reads as missing and is never written, with a
// trace. A file that was not read whole (larger than kMaxFileBytes, or unreadable) or
// that is read-only is never written either: a write never loses what it did not read.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/utf8_cut.h"

namespace castora::ini {

// Far beyond any settings file; a larger file is read up to here and never rewritten.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

// The lines of one reading of a settings file.
class IniContents {
 public:
  static IniContents Read(const std::string& path);

  // The value of key in section, surrounding blanks removed (and one pair of matching
  // quotes), cut to at most max_chars characters (UTF-8 sequences are never split).
  std::string GetString(std::string_view section, std::string_view key, const std::string& default_value,
                        size_t max_chars = 255) const;
  // ParseProfileInt of the value; default_value when the key is missing.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;

 private:
  friend bool WriteString(const std::string&, const std::string&, const std::string&, const std::string&);
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  std::string Text() const;

  std::vector<std::string> lines_;
  std::string notWritable_;  // why a write is refused; empty when the file may be written
  unsigned mode_ = 0;        // permission bits of the file read
  bool existed_ = false;
};

// One-key reads: the file is read for each call.
std::string GetString(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& default_value, size_t max_chars = 255);
int GetInt(const std::string& path, const std::string& section, const std::string& key, int default_value);

// Writes key=value into section; creates the file (not its folder). The file is
// replaced atomically with its permission bits kept, so a failed write never leaves a
// half-written file. False (with a trace) when the file was not written.
bool WriteString(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value);

// Leading optional sign and decimal digits of the value; 0 when there are none.
// Values beyond 32 bits are clamped.
int ParseProfileInt(std::string_view value);
using castora::CutToChars;

}  // namespace castora::ini
