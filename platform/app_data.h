#pragma once
#include <string>

namespace castora {
// The user's local application-data folder. POSIX: $XDG_DATA_HOME, else
// $HOME/.local/share, else the passwd entry's home + "/.local/share". Windows: the
// shell's local application-data folder. No trailing separator; never created here.
std::string LocalAppDataFolder();

// folder + the platform's path separator + name.
std::string JoinPath(const std::string& folder, const std::string& name);

// Creates one directory level; an existing directory is no error. Returns false on failure.
bool EnsureDirectory(const std::string& path);

// Creates every missing level of path; false when the last level does not exist afterwards.
bool EnsureDirectoryPath(const std::string& path);
}  // namespace castora
