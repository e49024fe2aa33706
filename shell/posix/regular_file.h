#pragma once
// Reading a file whole and replacing it in one step, for the settings file: only a
// regular file is read (a FIFO, a device or a folder is refused without waiting on
// it), and a new version is written beside it, synced and renamed over it, keeping
// the permission bits of the file it replaces.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace castora {

enum class FileReadOutcome {
  kWhole,           // every byte is in `bytes`
  kMissing,         // no file (or no folder) of that name
  kTooLarge,        // only the first `limit` bytes are in `bytes`
  kNotRegularFile,  // a FIFO, device, socket or folder: nothing read
  kUnreadable,      // the file exists but could not be opened or read
};

struct FileRead {
  FileReadOutcome outcome = FileReadOutcome::kMissing;
  std::string bytes;
  mode_t mode = 0;         // permission bits of the file read
  bool readOnly = false;   // this user has no write permission bit on the file
  int error = 0;           // errno of a failed open or read
};

// Reads at most limit bytes of path; opening never blocks.
FileRead ReadRegularFile(const std::string& path, size_t limit);

// Writes bytes to a new file in path's folder, syncs it and renames it over path, so
// that path holds either the old or the new bytes. mode: the permission bits of the
// new file (kDefaultFileMode: as a newly created file gets them). On failure path is
// untouched and *error says what failed.
constexpr mode_t kDefaultFileMode = static_cast<mode_t>(-1);
bool ReplaceFile(const std::string& path, std::string_view bytes, mode_t mode, std::string* error);

}  // namespace castora
