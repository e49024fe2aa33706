#include "platform/randr/display_change_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "platform/single_instance.h"

namespace castora {
namespace {

constexpr const char* kFolderName = "castora-display";
constexpr const char* kRecordSuffix = ".rec";
constexpr const char* kTemporarySuffix = ".new";
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kGroupAndOthersBits = 077;
constexpr mode_t kRecordMode = 0600;
// A record is a few short lines; anything longer is not one.
constexpr off_t kLongestRecord = 4096;
constexpr const char* kOwnModeKinds[] = {kExtendModeKind, kVirtualMonitorModeKind};

bool OwnerRunning(pid_t owner) { return owner > 0 && (kill(owner, 0) == 0 || errno == EPERM); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A folder of this user, itself and not a link, that no one else may enter.
bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & kGroupAndOthersBits) == 0;
}

// The records' folder (made when create is set and it is missing); empty when there is
// none or it is not private.
std::string PrivateRecordFolder(bool create) {
  const std::string folder = DisplayChangeRecordFolder();
  if (folder.empty()) return {};
  if (create) mkdir(folder.c_str(), kPrivateFolderMode);
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::string RecordText(const DisplayChangeRecord& r) {
  std::ostringstream out;
  out << "owner " << r.owner << "\n"
      << "display " << r.display << "\n"
      << "output " << r.output << "\n"
      << "mode " << r.mode << "\n"
      << "screen " << r.screenWidth << " " << r.screenHeight << " " << r.screenWidthMm << " " << r.screenHeightMm
      << "\n";
  if (r.ownerHoldsLock) out << "lock 1\n";
  return out.str();
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The record in an open file: a plain file of this user, short, with the fields that
// name a change.
std::optional<DisplayChangeRecord> ParseRecord(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_size > kLongestRecord)
    return std::nullopt;
  std::string text(static_cast<size_t>(kLongestRecord), '\0');
  const ssize_t n = pread(fd, text.data(), text.size(), 0);
  if (n < 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  std::istringstream in(text);
  DisplayChangeRecord r;
  std::string line;
  bool haveOwner = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "owner") haveOwner = static_cast<bool>(fields >> r.owner);
    else if (key == "display") fields >> r.display;
    else if (key == "output") fields >> r.output;
    else if (key == "mode") fields >> r.mode;
    else if (key == "screen") fields >> r.screenWidth >> r.screenHeight >> r.screenWidthMm >> r.screenHeightMm;
    else if (key == "lock") {
      int held = 0;
      r.ownerHoldsLock = (fields >> held) && held == 1;
    }
  }
  if (!haveOwner || r.output.empty() || r.mode.empty()) return std::nullopt;
  return r;
}

int OpenRecord(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }

// Whether the open file is still the one at path (its owner has not removed or replaced it).
bool StillAt(int fd, const std::string& path) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

std::string DisplayChangeRecordFolder() {
  const std::string runtime = UserRuntimeFolder();
  if (runtime.empty()) return {};
  return runtime + "/" + kFolderName;
}

std::string DisplayChangeRecordPath(pid_t owner, const std::string& tag) {
  const std::string folder = DisplayChangeRecordFolder();
  if (folder.empty()) return {};
  return folder + "/" + std::to_string(owner) + "-" + tag + kRecordSuffix;
}

std::string OwnModeName(const char* kind, pid_t owner, int width, int height) {
  return std::string(kind) + "-" + std::to_string(owner) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

bool IsOwnModeName(const std::string& mode, pid_t owner) {
  if (owner <= 0) return false;
  for (const char* kind : kOwnModeKinds) {
    const std::string prefix = std::string(kind) + "-" + std::to_string(owner) + "-";
    if (mode.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string size = mode.substr(prefix.size());
    const size_t x = size.find('x');
    return x != std::string::npos && AllDigits(size.substr(0, x)) && AllDigits(size.substr(x + 1));
  }
  return false;
}

HeldDisplayChangeRecord::~HeldDisplayChangeRecord() { Release(); }

void HeldDisplayChangeRecord::Release() {
  if (lock_ >= 0) close(lock_);
  lock_ = -1;
  path_.clear();
}

// The record is written under a temporary name, locked before it is renamed into place:
// no one ever sees it unlocked while its owner runs.
bool HeldDisplayChangeRecord::Write(const DisplayChangeRecord& record) {
  if (PrivateRecordFolder(true).empty()) return false;
  const std::string path = DisplayChangeRecordPath(record.owner, tag_);
  const std::string temporary = path + kTemporarySuffix;
  unlink(temporary.c_str());  // one a crash left half written
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kRecordMode);
  if (fd < 0) return false;
  DisplayChangeRecord held = record;
  held.ownerHoldsLock = true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, RecordText(held)) ||
      std::rename(temporary.c_str(), path.c_str()) != 0) {
    close(fd);
    unlink(temporary.c_str());
    return false;
  }
  if (!path_.empty() && path_ != path) unlink(path_.c_str());
  Release();
  path_ = path;
  lock_ = fd;
  return true;
}

void HeldDisplayChangeRecord::Remove() {
  if (!path_.empty()) unlink(path_.c_str());
  Release();
}

std::optional<DisplayChangeRecord> ReadDisplayChangeRecord(const std::string& path) {
  const int fd = OpenRecord(path);
  if (fd < 0) return std::nullopt;
  std::optional<DisplayChangeRecord> record = ParseRecord(fd);
  close(fd);
  return record;
}

void ForEachLeftoverRecord(const std::function<bool(const std::string&, const DisplayChangeRecord&)>& visit) {
  const std::string folder = PrivateRecordFolder(false);
  if (folder.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> paths;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (EndsWith(name, kRecordSuffix)) paths.push_back(folder + "/" + name);
  }
  closedir(dir);
  // Newest first: changes are undone in the reverse order they were made, so each one
  // gives back the screen size that was there before it.
  auto modified = [](const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  std::sort(paths.begin(), paths.end(),
            [&](const std::string& a, const std::string& b) { return modified(a) > modified(b); });
  for (const std::string& path : paths) {
    const int fd = OpenRecord(path);
    if (fd < 0) continue;
    const std::optional<DisplayChangeRecord> record = ParseRecord(fd);
    if (!record) {
      unlink(path.c_str());  // unreadable: nothing can be undone from it
      close(fd);
      continue;
    }
    // A record whose owner holds its lock stands, whatever its process id says (that id
    // may be of another pid namespace); one without a lock stands while a process of its
    // id runs, which may be another program that got the id since. The lock taken here
    // keeps another start from undoing the same change.
    const bool ended = record->ownerHoldsLock || !OwnerRunning(record->owner);
    if (ended && flock(fd, LOCK_EX | LOCK_NB) == 0 && StillAt(fd, path) && visit(path, *record))
      unlink(path.c_str());
    close(fd);
  }
}

}  // namespace castora
