/*
 * Gathers a process's id, start time, pid namespace and boot id, writes them as one text and reads
 * that text back, and decides whether the process an identity names still runs. What cannot be
 * read stays 0 or empty. LivenessOf compares the given identity with this process's own and
 * reports Ended only when both are complete and share a boot and pid namespace.
 */
#include "audio/pulse/owner_identity.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace castora {
namespace {

constexpr const char* kBootIdFile = "/proc/sys/kernel/random/boot_id";
// Fields of /proc/<pid>/stat, counted from 1 as proc(5) does. The second field (the
// program's name, in parentheses) may hold spaces and parentheses itself: the fields
// after it are counted from its last ')'.
constexpr size_t kStateField = 3;
constexpr size_t kStartTimeField = 22;
constexpr size_t kStatSizeLimit = 4096;
constexpr size_t kBootIdLength = 36;  // 8-4-4-4-12 hex digits
constexpr size_t kMaxDecimalDigits = 20;
constexpr char kSeparator = '/';

// What /proc/<entry>/stat says of a process.
struct StatFacts {
  pid_t pid = 0;
  char state = 0;
  uint64_t startTicks = 0;
};

std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text(kStatSizeLimit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the limit ends the read early and gcount tells how much arrived; a file
  // that did not open gives an empty string.
  text.resize(static_cast<size_t>(file.gcount()));
  return text;
}

template <typename Number>
bool ParseDecimal(const std::string& digits, Number* value) {
  if (digits.empty() || digits.size() > kMaxDecimalDigits) return false;
  const char* end = digits.data() + digits.size();
  // Twenty digits can still exceed uint64_t, and fewer can exceed pid_t: from_chars reports both
  // as errors. Comparing with end refuses trailing characters, as in "12x".
  const auto [at, error] = std::from_chars(digits.data(), end, *value);
  return error == std::errc() && at == end;
}

// entry: "self" or a process id. False when there is no such process or its entry
// cannot be read.
bool ReadStat(const std::string& entry, StatFacts* facts) {
  const std::string text = ReadSmallFile("/proc/" + entry + "/stat");
  const size_t nameStart = text.find(" (");
  // For "812 (a) b) S 1 ..." the last ')' closes the name "a) b", so the state is read as S.
  const size_t nameEnd = text.rfind(')');
  if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart) return false;
  if (!ParseDecimal(text.substr(0, nameStart), &facts->pid)) return false;
  std::istringstream rest(text.substr(nameEnd + 1));
  const std::vector<std::string> fields{std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>()};
  constexpr size_t kFirstFieldAfterName = 3;
  // The list starts at field 3, so field 22 sits at index 19 and at least 20 entries are needed.
  if (fields.size() <= kStartTimeField - kFirstFieldAfterName) return false;
  const std::string& state = fields[kStateField - kFirstFieldAfterName];
  if (state.size() != 1) return false;
  facts->state = state[0];
  return ParseDecimal(fields[kStartTimeField - kFirstFieldAfterName], &facts->startTicks);
}

uint64_t PidNamespaceOf(const std::string& entry) {
  struct stat info {};
  // stat follows the link to the namespace itself, so processes in the same pid namespace give the
  // same inode number.
  if (stat(("/proc/" + entry + "/ns/pid").c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_ino);
}

bool IsBootIdText(const std::string& text) {
  // Empty text passes, so an identity with an unknown boot id can still be formatted and parsed.
  if (text.size() > kBootIdLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-')) return false;
  }
  return true;
}

std::string BootId() {
  std::string id = ReadSmallFile(kBootIdFile);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return IsBootIdText(id) ? id : std::string();
}

bool Complete(const ProcessIdentity& identity) {
  return identity.pid > 0 && identity.startTicks != 0 && identity.pidNamespace != 0 && !identity.bootId.empty();
}

}  // namespace

ProcessIdentity ThisProcessIdentity() {
  ProcessIdentity identity;
  identity.pid = getpid();
  StatFacts facts;
  // A /proc of another pid namespace (mounted from outside) shows other processes: then
  // nothing in it is taken as ours.
  if (ReadStat("self", &facts) && facts.pid == identity.pid) {
    identity.startTicks = facts.startTicks;
    identity.pidNamespace = PidNamespaceOf("self");
  }
  identity.bootId = BootId();
  return identity;
}

std::string FormatProcessIdentity(const ProcessIdentity& identity) {
  std::string text = std::to_string(static_cast<long long>(identity.pid));
  text += kSeparator + std::to_string(identity.startTicks);
  text += kSeparator + std::to_string(identity.pidNamespace);
  text += kSeparator + identity.bootId;
  return text;
}

bool ParseProcessIdentity(const std::string& text, ProcessIdentity* identity) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(kSeparator, from);
    // An empty part is kept: "812/0/0/" gives four parts, the last one empty.
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  constexpr size_t kParts = 4;
  ProcessIdentity parsed;
  if (parts.size() != kParts || !ParseDecimal(parts[0], &parsed.pid) || parsed.pid <= 0 ||
      !ParseDecimal(parts[1], &parsed.startTicks) || !ParseDecimal(parts[2], &parsed.pidNamespace) ||
      !IsBootIdText(parts[3])) {
    return false;
  }
  parsed.bootId = parts[3];
  if (FormatProcessIdentity(parsed) != text) return false;  // no leading zeros, one spelling only
  *identity = parsed;
  return true;
}

OwnerLiveness LivenessOf(const ProcessIdentity& owner) {
  const ProcessIdentity self = ThisProcessIdentity();
  // Equality is tested before completeness, so this process recognises itself even where /proc
  // hides part of its identity.
  if (owner == self) return OwnerLiveness::Running;
  if (!Complete(owner) || !Complete(self) || owner.pidNamespace != self.pidNamespace || owner.bootId != self.bootId) {
    return OwnerLiveness::NotProvable;
  }
  // Signal 0 delivers nothing and only checks the id. A refusal for lack of permission means the
  // process exists, so ESRCH alone counts as ended.
  if (kill(owner.pid, 0) != 0 && errno == ESRCH) return OwnerLiveness::Ended;
  StatFacts facts;
  // A /proc that hides other users' processes shows nothing of a process that runs.
  if (!ReadStat(std::to_string(static_cast<long long>(owner.pid)), &facts)) return OwnerLiveness::NotProvable;
  const bool zombie = facts.state == 'Z' || facts.state == 'X';
  // A different start time means the id now belongs to a later process. A zombie still answers
  // signal 0, so its state has to be looked at here.
  if (facts.startTicks != owner.startTicks || zombie) return OwnerLiveness::Ended;
  return OwnerLiveness::Running;
}

}  // namespace castora
