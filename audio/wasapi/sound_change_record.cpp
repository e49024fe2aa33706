#include "audio/wasapi/sound_change_record.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "audio/wasapi/policy_config.h"
#include "platform/app_data.h"
#include "platform/trace.h"
#include "platform/win/wide_text.h"
#include "shell/private_profile.h"
#include "shell/settings_store.h"

namespace castora::wasapi {
namespace {

constexpr const char* kRecordFileName = "soundrestore.ini";
constexpr const char* kSection = "Sound";
constexpr const char* kOwnerKey = "Owner";
constexpr const char* kMutedKey = "Muted";              // + index
constexpr const char* kMutedBeforeKey = "MutedBefore";  // + index
constexpr const char* kDefaultKeys[] = {"DefaultConsole", "DefaultMultimedia", "DefaultCommunications"};
static_assert(std::size(kDefaultKeys) == std::size(kDefaultDeviceRoles));
// Devices a record holds at most (a run mutes one, then one more each time it follows
// the default device).
constexpr size_t kMaxMuteNotes = 16;
constexpr size_t kMaxIdChars = 512;

// A process as "pid/creation time" (the creation time in 100-ns units): a process id is
// given to another process once its owner has ended, the pair is not.
struct Owner {
  DWORD pid = 0;
  uint64_t created = 0;
};

uint64_t CreationTimeOf(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::string FormatOwner(const Owner& owner) {
  char text[48];
  std::snprintf(text, sizeof text, "%lu/%" PRIu64, static_cast<unsigned long>(owner.pid), owner.created);
  return text;
}

bool ParseOwner(const std::string& text, Owner* owner) {
  unsigned long pid = 0;
  uint64_t created = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%lu/%" SCNu64 "%c", &pid, &created, &end) != 2 || pid == 0) return false;
  owner->pid = static_cast<DWORD>(pid);
  owner->created = created;
  return FormatOwner(*owner) == text;
}

Owner ThisProcess() { return Owner{GetCurrentProcessId(), CreationTimeOf(GetCurrentProcess())}; }

// True only when the owner has provably ended: no process has its id, or the one that has
// it started at another time or has exited. A process that cannot be asked counts as
// running.
bool OwnerEnded(const Owner& owner) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner.pid);
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD exitCode = 0;
  const bool ended = CreationTimeOf(process) != owner.created ||
                     (GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE);
  CloseHandle(process);
  return ended;
}

std::string Read(const std::string& path, const std::string& key) {
  return profile::ReadString(path, kSection, key.c_str(), std::string(), kMaxIdChars);
}

void Write(const std::string& path, const std::string& key, const std::string& value) {
  profile::WriteString(path, kSection, key.c_str(), value);
}

void RemoveFile(const std::string& path) { DeleteFileW(win::Widen(path).c_str()); }

}  // namespace

SoundChangeRecord::SoundChangeRecord(std::string path) : path_(std::move(path)) {}

std::string SoundChangeRecord::DefaultPath() {
  return JoinPath(JoinPath(LocalAppDataFolder(), kConfigFolderName), kRecordFileName);
}

void SoundChangeRecord::NoteMute(const std::string& device, bool mutedBefore) {
  if (HasMute(device) || mutes_.size() >= kMaxMuteNotes) return;
  mutes_.push_back(MuteNote{device, mutedBefore});
  Save();
}

void SoundChangeRecord::AfterMute(const std::string& device, bool muted, bool changed, bool noted) {
  for (auto it = mutes_.begin(); it != mutes_.end(); ++it) {
    if (it->device != device) continue;
    if ((!changed && noted) || (changed && muted == it->mutedBefore)) {
      mutes_.erase(it);
      Save();
    }
    return;
  }
}

bool SoundChangeRecord::HasMute(const std::string& device) const {
  for (const MuteNote& note : mutes_) {
    if (note.device == device) return true;
  }
  return false;
}

void SoundChangeRecord::NoteDefaults(const RoleDevices& before) {
  if (hasDefaults_) return;
  hasDefaults_ = true;
  defaultsBefore_ = before;
  Save();
}

void SoundChangeRecord::ForgetDefaults() {
  if (!hasDefaults_) return;
  hasDefaults_ = false;
  defaultsBefore_ = RoleDevices{};
  Save();
}

void SoundChangeRecord::Save() const {
  RemoveFile(path_);  // a shorter list leaves no stale keys behind
  if (mutes_.empty() && !hasDefaults_) return;
  const size_t folderEnd = path_.find_last_of("\\/");
  if (folderEnd != std::string::npos) EnsureDirectoryPath(path_.substr(0, folderEnd));
  // The owner last: a record is complete once it names its owner.
  for (size_t i = 0; i < mutes_.size(); ++i) {
    Write(path_, kMutedKey + std::to_string(i), mutes_[i].device);
    Write(path_, kMutedBeforeKey + std::to_string(i), mutes_[i].mutedBefore ? "1" : "0");
  }
  for (size_t i = 0; hasDefaults_ && i < defaultsBefore_.size(); ++i) Write(path_, kDefaultKeys[i], defaultsBefore_[i]);
  Write(path_, kOwnerKey, FormatOwner(ThisProcess()));
}

int RestoreSoundChangesOfEndedRun(SoundChangeTarget& target, const std::string& path) {
  Owner owner;
  const std::string ownerText = Read(path, kOwnerKey);
  if (ownerText.empty()) return 0;
  if (!ParseOwner(ownerText, &owner)) {
    RemoveFile(path);  // not a record of ours
    return 0;
  }
  if (!OwnerEnded(owner)) return 0;
  TraceF("AudioRec: putting back the sound devices of an ended Castora (%s)\n", ownerText.c_str());
  for (size_t i = 0; i < kMaxMuteNotes; ++i) {
    const std::string device = Read(path, kMutedKey + std::to_string(i));
    if (device.empty()) break;
    target.ApplyMute(device, Read(path, kMutedBeforeKey + std::to_string(i)) == "1");
  }
  for (size_t i = 0; i < std::size(kDefaultKeys); ++i) {
    const std::string device = Read(path, kDefaultKeys[i]);
    if (!device.empty()) target.ApplyDefault(device, kDefaultDeviceRoles[i]);
  }
  RemoveFile(path);
  return 1;
}

}  // namespace castora::wasapi
