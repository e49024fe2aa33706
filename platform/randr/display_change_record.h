#pragma once
// What a Castora process changed on an X display (an output switched on with a mode it
// added, the screen grown for it), written down in a private folder of the user before
// the change is made. The owner holds a lock on its record for as long as the change
// stands; a process that ended without undoing its change leaves its record behind,
// unlocked, and the next start finds it and undoes the change: only what Castora itself
// added and switched on, nothing else the record may name.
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
  std::string mode;        // the mode added to it (a name unique to the owner, see OwnModeName)
  int screenWidth = 0;     // screen size before the change
  int screenHeight = 0;
  int screenWidthMm = 0;
  int screenHeightMm = 0;
  // The owner holds a lock on the record's file while the change stands. Records of
  // earlier versions lack it; their owner is known only by its process id.
  bool ownerHoldsLock = false;
};

// The folder of the records: "castora-display" in the user's runtime folder; empty when
// the user has no safe runtime folder (nothing is kept).
std::string DisplayChangeRecordFolder();
// The file of one change: the owner's id and a tag naming who made it.
std::string DisplayChangeRecordPath(pid_t owner, const std::string& tag);

// The name Castora gives a mode it adds: "<kind>-<owner's process id>-<width>x<height>",
// kind naming the part that adds it.
constexpr const char* kExtendModeKind = "castora";          // the desktop extended by the program
constexpr const char* kVirtualMonitorModeKind = "virtmon";  // Virtmon's monitor
std::string OwnModeName(const char* kind, pid_t owner, int width, int height);
// Whether mode is a name OwnModeName gives for that owner.
bool IsOwnModeName(const std::string& mode, pid_t owner);

// The record of this process's change, written with its lock taken and held until the
// record is removed or the object goes (a change still standing then is left to the
// next start, as after a crash).
class HeldDisplayChangeRecord {
 public:
  explicit HeldDisplayChangeRecord(std::string tag) : tag_(std::move(tag)) {}
  ~HeldDisplayChangeRecord();
  HeldDisplayChangeRecord(const HeldDisplayChangeRecord&) = delete;
  HeldDisplayChangeRecord& operator=(const HeldDisplayChangeRecord&) = delete;

  // Writes the record (in place of one this object wrote before) under the path of its
  // owner and the tag; false when there is no safe folder or the file cannot be written.
  bool Write(const DisplayChangeRecord& record);
  // Removes the record this object wrote, if any.
  void Remove();

 private:
  void Release();

  std::string tag_;
  std::string path_;
  int lock_ = -1;  // the open record file whose lock is held
};

std::optional<DisplayChangeRecord> ReadDisplayChangeRecord(const std::string& path);

// Calls visit(path, record) for every record whose owner has ended (its lock is free or,
// for a record without one, its process is gone), the newest first, holding the record's
// lock meanwhile; the record is removed when visit answers true. Unreadable records
// are removed.
void ForEachLeftoverRecord(const std::function<bool(const std::string&, const DisplayChangeRecord&)>& visit);

}  // namespace castora
