#pragma once
// What this Castora changed on the PC's sound devices while it captures: the mute of the
// devices it muted and the default device of each role it switched. Each change is noted
// in a file before it is made and forgotten once it is given back, so that a later
// Castora puts back what one that ended without doing so left (a crash, a kill, a log-off
// that did not wait), as the owner properties of Castora's own device do on PulseAudio.
// The record names its owner process (id and creation time); a record whose owner still
// runs is left alone. One record per user, in the settings folder.
#include <windows.h>
#include <mmdeviceapi.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace castora::wasapi {

// The device changes a record is put back with (the system's own calls, not recorded).
class SoundChangeTarget {
 public:
  virtual ~SoundChangeTarget() = default;
  virtual bool ApplyMute(const std::string& device, bool muted) = 0;
  virtual bool ApplyDefault(const std::string& device, ERole role) = 0;
};

struct MuteNote {
  std::string device;
  bool mutedBefore = false;
};

// Index i holds the role kDefaultDeviceRoles[i] (policy_config.h).
using RoleDevices = std::array<std::string, 3>;

class SoundChangeRecord {
 public:
  explicit SoundChangeRecord(std::string path);
  // The record file of this user.
  static std::string DefaultPath();
  const std::string& Path() const { return path_; }

  // Before a device's mute is changed: its state as found (the first change of the device
  // only). After the change: forgotten when it failed and the note was new, or when the
  // device has its state as found again.
  void NoteMute(const std::string& device, bool mutedBefore);
  void AfterMute(const std::string& device, bool muted, bool changed, bool noted);
  bool HasMute(const std::string& device) const;

  // Before the default device is switched: each role's default as found (the first
  // switch only). Forgotten once they are given back.
  void NoteDefaults(const RoleDevices& before);
  void ForgetDefaults();
  bool HasDefaults() const { return hasDefaults_; }
  const RoleDevices& DefaultsBefore() const { return defaultsBefore_; }

 private:
  // Writes the notes with this process as owner; removes the file when none is left.
  void Save() const;

  std::string path_;
  std::vector<MuteNote> mutes_;
  bool hasDefaults_ = false;
  RoleDevices defaultsBefore_;
};

// Puts back what the record at path holds when its owner has ended, and removes the
// record. Returns 1 when a record was put back, 0 otherwise.
int RestoreSoundChangesOfEndedRun(SoundChangeTarget& target, const std::string& path);

}  // namespace castora::wasapi
