#include "platform/randr/display_change_record.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace castora {
namespace {

constexpr const char* kFolderName = "castora-display";
constexpr const char* kRecordSuffix = ".rec";

bool OwnerRunning(pid_t owner) { return owner > 0 && (kill(owner, 0) == 0 || errno == EPERM); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string DisplayChangeRecordFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  return std::string(runtime) + "/" + kFolderName;
}

std::string DisplayChangeRecordPath(pid_t owner, const std::string& tag) {
  const std::string folder = DisplayChangeRecordFolder();
  if (folder.empty()) return {};
  return folder + "/" + std::to_string(owner) + "-" + tag + kRecordSuffix;
}

bool WriteDisplayChangeRecord(const std::string& path, const DisplayChangeRecord& r) {
  if (path.empty()) return false;
  mkdir(DisplayChangeRecordFolder().c_str(), 0700);
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    if (!out) return false;
    out << "owner " << r.owner << "\n"
        << "display " << r.display << "\n"
        << "output " << r.output << "\n"
        << "mode " << r.mode << "\n"
        << "screen " << r.screenWidth << " " << r.screenHeight << " " << r.screenWidthMm << " " << r.screenHeightMm
        << "\n";
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::optional<DisplayChangeRecord> ReadDisplayChangeRecord(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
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
  }
  if (!haveOwner || r.output.empty() || r.mode.empty()) return std::nullopt;
  return r;
}

void RemoveDisplayChangeRecord(const std::string& path) {
  if (!path.empty()) unlink(path.c_str());
}

void ForEachLeftoverRecord(const std::function<void(const std::string&, const DisplayChangeRecord&)>& visit) {
  const std::string folder = DisplayChangeRecordFolder();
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
    stat(path.c_str(), &st);
    return std::make_pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  };
  std::sort(paths.begin(), paths.end(),
            [&](const std::string& a, const std::string& b) { return modified(a) > modified(b); });
  for (const std::string& path : paths) {
    std::optional<DisplayChangeRecord> record = ReadDisplayChangeRecord(path);
    if (!record) {
      RemoveDisplayChangeRecord(path);  // unreadable: nothing can be undone from it
      continue;
    }
    if (!OwnerRunning(record->owner)) visit(path, *record);
  }
}

}  // namespace castora
