#include "shell/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace castora::ini {
namespace {

constexpr size_t kMaxFileBytes = 4 * 1024 * 1024;  // a settings file is tiny; never read more

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::vector<std::string> ReadLines(const std::string& path, bool* exists) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  *exists = static_cast<bool>(in);
  if (!in) return lines;
  std::string content;
  content.resize(kMaxFileBytes);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  content.resize(static_cast<size_t>(in.gcount()));
  size_t start = 0;
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == std::string::npos) nl = content.size();
    std::string line = content.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  return lines;
}

// "[name]" → name; nullopt for other lines.
std::optional<std::string> SectionName(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// "key=value" → key; nullopt for lines without '='.
std::optional<std::string> KeyName(const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

std::optional<std::string> FindValue(const std::vector<std::string>& lines, const std::string& section,
                                     const std::string& key) {
  bool in_section = false;
  for (const auto& line : lines) {
    if (auto name = SectionName(line)) {
      in_section = EqualsNoCase(*name, section);
      continue;
    }
    if (!in_section) continue;
    auto k = KeyName(line);
    if (k && EqualsNoCase(*k, key)) return Trim(line.substr(line.find('=') + 1));
  }
  return std::nullopt;
}

}  // namespace

int ParseProfileInt(const std::string& value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  bool any = false;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    any = true;
    if (n <= INT_MAX) n = n * 10 + (value[i] - '0');
    ++i;
  }
  if (!any) return 0;
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

std::string GetString(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& default_value, size_t max_chars) {
  bool exists = false;
  auto lines = ReadLines(path, &exists);
  auto value = FindValue(lines, section, key);
  std::string v = value ? *value : default_value;
  if (value && v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return CutToChars(v, max_chars);
}

int GetInt(const std::string& path, const std::string& section, const std::string& key, int default_value) {
  bool exists = false;
  auto lines = ReadLines(path, &exists);
  auto value = FindValue(lines, section, key);
  if (!value) return default_value;
  return ParseProfileInt(*value);
}

bool WriteString(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) {
  bool exists = false;
  auto lines = ReadLines(path, &exists);
  // A value ends at its first line break: a stored text can never add lines (keys or
  // sections) of its own. "1\n" is stored as "1".
  const std::string entry = key + "=" + value.substr(0, value.find_first_of("\r\n"));

  bool in_section = false;
  bool section_found = false;
  size_t insert_at = lines.size();
  bool replaced = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionName(lines[i])) {
      if (in_section) {  // leaving our section without the key: insert after its last non-empty line
        break;
      }
      in_section = EqualsNoCase(*name, section);
      if (in_section) {
        section_found = true;
        insert_at = i + 1;
      }
      continue;
    }
    if (!in_section) continue;
    auto k = KeyName(lines[i]);
    if (k && EqualsNoCase(*k, key)) {
      lines[i] = entry;
      replaced = true;
      break;
    }
    if (!Trim(lines[i]).empty()) insert_at = i + 1;
  }
  if (!replaced) {
    if (section_found) {
      lines.insert(lines.begin() + static_cast<long>(insert_at), entry);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }

  std::string tmp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const auto& line : lines) out << line << '\n';
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace castora::ini
