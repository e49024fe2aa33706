/*
 * Works out the user's data folder from the environment, with the password database and then /tmp
 * as fallbacks, and creates folders.
 */
#include "platform/app_data.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace castora {

std::string LocalAppDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string base;
  if (home && home[0]) {
    base = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    base = pw->pw_dir;
  } else {
    base = "/tmp";
  }
  return base + "/.local/share";
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

bool EnsureDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  // EEXIST is also set when a plain file has the name, so stat decides.
  if (errno != EEXIST) return false;
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EnsureDirectoryPath(const std::string& path) {
  // For "/a/b" this makes "/a"; the last call makes "/a/b" and alone decides the result.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    EnsureDirectory(path.substr(0, slash));
  return EnsureDirectory(path);
}

}  // namespace castora
