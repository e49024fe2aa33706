// The user's runtime folder. Without a usable $XDG_RUNTIME_DIR the folder is a private
// one under /tmp whose name anyone can guess: another user may have made it first, or
// put a link there, so it is used only when it is this user's own with mode 0700.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/single_instance.h"
#include "platform/trace.h"

namespace castora {
namespace {

constexpr const char* kPrivateFolderBase = "/tmp";
constexpr const char* kPrivateFolderPrefix = "castora-";
constexpr mode_t kPrivateFolderMode = 0700;

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why $XDG_RUNTIME_DIR cannot be used; empty when it can.
std::string XdgRuntimeDirProblem(const char* dir) {
  if (dir[0] != '/') return "not an absolute path";
  struct stat st {};
  if (stat(dir, &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder";
  if (st.st_uid != getuid()) return "owned by uid " + std::to_string(st.st_uid);
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "writable by others (mode " + ModeText(st.st_mode) + ")";
  return "";
}

}  // namespace

RuntimeFolderChoice PrivateRuntimeFolder(const std::string& base) {
  const std::string path = base + "/" + kPrivateFolderPrefix + std::to_string(getuid());
  auto refuse = [&path](const std::string& why) {
    return RuntimeFolderChoice{"", "the private folder " + path + " " + why};
  };
  const bool made = mkdir(path.c_str(), kPrivateFolderMode) == 0;
  if (!made && errno != EEXIST) return refuse(std::string("cannot be made: ") + std::strerror(errno));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return refuse(std::string("cannot be checked: ") + std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return refuse("is a link");
  if (!S_ISDIR(st.st_mode)) return refuse("is not a folder");
  if (st.st_uid != getuid())
    return refuse("is owned by uid " + std::to_string(st.st_uid) + ", not by this user (uid " +
                  std::to_string(getuid()) + ")");
  // A folder this process just made may have lost bits to the umask; one found in place
  // must already be private.
  if (made && (st.st_mode & 07777) != kPrivateFolderMode && chmod(path.c_str(), kPrivateFolderMode) == 0)
    st.st_mode = (st.st_mode & ~07777) | kPrivateFolderMode;
  if ((st.st_mode & 07777) != kPrivateFolderMode)
    return refuse("has mode " + ModeText(st.st_mode) + ", not " + ModeText(kPrivateFolderMode));
  return RuntimeFolderChoice{path, ""};
}

RuntimeFolderChoice ChooseUserRuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string xdgProblem;
  if (dir && dir[0]) {
    xdgProblem = XdgRuntimeDirProblem(dir);
    if (xdgProblem.empty()) return RuntimeFolderChoice{dir, ""};
  }
  RuntimeFolderChoice choice = PrivateRuntimeFolder(kPrivateFolderBase);
  if (!choice.path.empty() || xdgProblem.empty()) return choice;
  choice.refusal = "XDG_RUNTIME_DIR " + std::string(dir) + " is not usable (" + xdgProblem + "), and " + choice.refusal;
  return choice;
}

std::string UserRuntimeFolder() {
  RuntimeFolderChoice choice = ChooseUserRuntimeFolder();
  if (choice.path.empty()) TraceF("No safe runtime folder: %s\n", choice.refusal.c_str());
  return choice.path;
}

}  // namespace castora
