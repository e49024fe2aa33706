#pragma once
// A small INI reader and writer with the private-profile rules the settings file was
// made with: a missing file, section or key gives the default; integers read their
// leading decimal digits (a non-numeric value reads as 0); section and key names are
// matched without regard to case; writing creates the file, replaces or appends one
// key and keeps every other line as it was. Bytes are kept as they are (no encoding).
#include <string>

#include "shell/utf8_cut.h"

namespace castora::ini {

// The value of key in section, surrounding blanks removed (and one pair of matching
// quotes), cut to at most max_chars characters (UTF-8 sequences are never split).
std::string GetString(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& default_value, size_t max_chars = 255);

// Leading optional sign and decimal digits of the value; 0 when there are none;
// default_value when the key is missing. Values beyond 32 bits wrap as the
// platform's profile reader does not: they are clamped.
int GetInt(const std::string& path, const std::string& section, const std::string& key, int default_value);

// Writes key=value into section; creates the file (not its folder). The file is
// replaced atomically, so a failed write never leaves a half-written file.
bool WriteString(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value);

// Parsing rules exposed for the fuzz target and tests.
int ParseProfileInt(const std::string& value);
using castora::CutToChars;

}  // namespace castora::ini
