/*
 * Keeps a settings file as a plain list of lines and scans them at each lookup; there is no parsed
 * table. A read goes from ReadRegularFile through SplitLines to Find, whose result is then
 * converted to text or a number. A write reads the file afresh, changes the lines in Set, joins
 * them in Text and hands them to ReplaceFile. The outcome of the read decides whether that write
 * is allowed.
 */
#include "shell/ini_file.h"

#include <cctype>
#include <climits>

#include "platform/trace.h"
#include "shell/posix/regular_file.h"

namespace castora::ini {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which UTF-8 bytes have where char is signed, hence
    // the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Ends at the end of the content, so a final newline adds no empty line: "a\r\nb\n" gives "a"
  // and "b".
  while (start < content.size()) {
    size_t nl = content.find('\n', start);
    if (nl == std::string::npos) nl = content.size();
    size_t end = nl;
    if (end > start && content[end - 1] == '\r') --end;
    lines.emplace_back(content, start, end - start);
    start = nl + 1;
  }
  return lines;
}

// "[name]" → name; nullopt for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  // Text after the bracket is ignored, so "[ a ] x" names "a"; a line with no closing bracket is
  // not a section header.
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// "key=value" → key; nullopt for lines without '='.
std::optional<std::string_view> KeyName(std::string_view line) {
  // There is no special case for comment lines: ";key=1" has the key ";key", which does not match
  // "key".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

// Why a file read this way may not be written; empty when it may.
std::string WriteRefusal(const FileRead& read) {
  switch (read.outcome) {
    case FileReadOutcome::kWhole: return read.readOnly ? "read-only" : "";
    // A missing file may be written; this is how WriteString comes to create one.
    case FileReadOutcome::kMissing: return "";
    case FileReadOutcome::kTooLarge: return "larger than " + std::to_string(kMaxFileBytes) + " bytes, not read whole";
    case FileReadOutcome::kNotRegularFile: return "not a regular file";
    case FileReadOutcome::kUnreadable: return "unreadable";
  }
  return "unreadable";
}

}  // namespace

IniContents IniContents::Read(const std::string& path) {
  FileRead read = ReadRegularFile(path, kMaxFileBytes);
  if (read.outcome == FileReadOutcome::kNotRegularFile)
    TraceF("Settings file is not a regular file, not read:%s\n", path.c_str());
  else if (read.outcome == FileReadOutcome::kTooLarge)
    TraceF("Settings file larger than %zu bytes, only its start is read:%s\n", kMaxFileBytes, path.c_str());
  IniContents contents;
  // For a file over the limit these are the lines of its first part, the last one possibly cut.
  // Lookups still work on them, while notWritable_ blocks writing.
  contents.lines_ = SplitLines(read.bytes);
  contents.notWritable_ = WriteRefusal(read);
  contents.mode_ = read.mode;
  contents.existed_ = read.outcome != FileReadOutcome::kMissing;
  return contents;
}

std::optional<std::string_view> IniContents::Find(std::string_view section, std::string_view key) const {
  bool in_section = false;
  // The flag is set anew at each header, so a section that occurs twice is searched in both places
  // and the first match wins. Lines before the first header belong to no section and are skipped.
  for (const std::string& line : lines_) {
    if (auto name = SectionName(line)) {
      in_section = EqualsNoCase(*name, section);
      continue;
    }
    if (!in_section) continue;
    auto k = KeyName(line);
    // Splits at the first '=', so "a=b=c" gives "b=c". The view points into lines_ and holds only
    // while that line is unchanged.
    if (k && EqualsNoCase(*k, key)) return Trim(std::string_view(line).substr(line.find('=') + 1));
  }
  return std::nullopt;
}

std::string IniContents::GetString(std::string_view section, std::string_view key,
                                   const std::string& default_value, size_t max_chars) const {
  auto value = Find(section, key);
  if (!value) return CutToChars(default_value, max_chars);
  std::string_view v = *value;
  // Quotes go after the blanks around them were trimmed, so blanks inside the quotes survive. The
  // size check keeps a single quote character from pairing with itself.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return CutToChars(std::string(v), max_chars);
}

int IniContents::GetInt(std::string_view section, std::string_view key, int default_value) const {
  auto value = Find(section, key);
  // A key that is present but empty gives 0, not the default.
  return value ? ParseProfileInt(*value) : default_value;
}

void IniContents::Set(std::string_view section, std::string_view key, std::string_view value) {
  // A value ends at its first line break: a stored text can never add lines (keys or
  // sections) of its own. "1\n" is stored as "1".
  std::string entry = std::string(key) + "=" + std::string(value.substr(0, value.find_first_of("\r\n")));

  bool in_section = false;
  bool section_found = false;
  size_t insert_at = lines_.size();
  // Only the first section of this name is changed. If the key stands in a later one of the same
  // name, a new line is added to the first, and Find meets that line first.
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionName(lines_[i])) {
      if (in_section) break;  // leaving our section without the key: insert after its last non-empty line
      in_section = EqualsNoCase(*name, section);
      if (in_section) {
        section_found = true;
        insert_at = i + 1;
      }
      continue;
    }
    if (!in_section) continue;
    auto k = KeyName(lines_[i]);
    if (k && EqualsNoCase(*k, key)) {
      lines_[i] = std::move(entry);
      return;
    }
    // Blank lines do not move the insertion point, so a new key lands before the gap that
    // separates two sections. With "[a]", "x=1", "", "[b]" the index stays 2, right after "x=1".
    if (!Trim(lines_[i]).empty()) insert_at = i + 1;
  }
  if (section_found) {
    lines_.insert(lines_.begin() + static_cast<long>(insert_at), std::move(entry));
  } else {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::move(entry));
  }
}

std::string IniContents::Text() const {
  size_t size = 0;
  for (const std::string& line : lines_) size += line.size() + 1;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

int ParseProfileInt(std::string_view value) {
  size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  bool any = false;
  while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
    any = true;
    // Stops growing once n passes INT_MAX, so a long run of digits cannot overflow long long; the
    // rest is only skipped. "-3000000000" reaches 3000000000, is negated and then clamped to
    // INT_MIN.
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
  return IniContents::Read(path).GetString(section, key, default_value, max_chars);
}

int GetInt(const std::string& path, const std::string& section, const std::string& key, int default_value) {
  return IniContents::Read(path).GetInt(section, key, default_value);
}

bool WriteString(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value) {
  IniContents contents = IniContents::Read(path);
  if (!contents.notWritable_.empty()) {
    TraceF("Settings file %s, %s not written:%s\n", contents.notWritable_.c_str(), key.c_str(), path.c_str());
    return false;
  }
  contents.Set(section, key, value);
  std::string error;
  // The replacement is a new file, so the old permission bits must be passed on or they would be
  // lost.
  if (!ReplaceFile(path, contents.Text(), contents.existed_ ? contents.mode_ : kDefaultFileMode, &error)) {
    TraceF("Settings file not written, %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace castora::ini
