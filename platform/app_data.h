#pragma once
#include <string>

namespace castora {
// The user's local application-data folder: $XDG_DATA_HOME, else $HOME/.local/share,
// else the passwd entry's home + "/.local/share". No trailing slash; never created here.
std::string LocalAppDataFolder();

// Creates one directory level; an existing directory is no error. Returns false on failure.
bool EnsureDirectory(const std::string& path);
}  // namespace castora
