#pragma once
// What a Castora process changed on an X display (an output switched on with a mode it
// added, the screen grown for it), written down under $XDG_RUNTIME_DIR with the owner's
// process id before the change is made. A process that ended without undoing its change
// leaves its record behind; the next start finds it and undoes the change.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace castora {

struct DisplayChangeRecord {
  pid_t owner = 0;
  std::string display;     // the DISPLAY the change was made on
  std::string output;      // the output switched on
  std::string mode;        // the mode added to it (a name unique to the owner)
  int screenWidth = 0;     // screen size before the change
  int screenHeight = 0;
  int screenWidthMm = 0;
  int screenHeightMm = 0;
};

// The folder of the records; empty when $XDG_RUNTIME_DIR is not set (nothing is kept).
std::string DisplayChangeRecordFolder();
// The file of one change: the owner's id and a tag naming who made it.
std::string DisplayChangeRecordPath(pid_t owner, const std::string& tag);

bool WriteDisplayChangeRecord(const std::string& path, const DisplayChangeRecord& record);
std::optional<DisplayChangeRecord> ReadDisplayChangeRecord(const std::string& path);
void RemoveDisplayChangeRecord(const std::string& path);

// Calls visit(path, record) for every record whose owner is no longer running, the
// newest first.
void ForEachLeftoverRecord(const std::function<void(const std::string&, const DisplayChangeRecord&)>& visit);

}  // namespace castora
