#include "fake_audio_endpoint.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace castora::test {

std::vector<std::string> FakeSoundSystem::Log() {
  std::lock_guard<std::mutex> lock(mutex);
  return log;
}

int FakeSoundSystem::Chunks() {
  std::lock_guard<std::mutex> lock(mutex);
  return chunks;
}

void FakeSoundSystem::Note(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex);
  log.push_back(call);
}

bool FakeAudioEndpoint::Connect() {
  s_->Note("Connect");
  return s_->connects;
}

bool FakeAudioEndpoint::DefaultDevice(std::string* id) {
  std::lock_guard<std::mutex> lock(s_->mutex);
  if (s_->queriesUntilReplacement >= 0 && s_->queriesUntilReplacement-- == 0) {
    const std::string& added = s_->replacement.id;
    if (std::none_of(s_->devices.begin(), s_->devices.end(), [&added](const PlaybackDevice& d) { return d.id == added; })) {
      s_->devices.push_back(s_->replacement);
    }
    s_->defaultDevice = added;
  }
  *id = s_->defaultDevice;
  return !id->empty();
}

bool FakeAudioEndpoint::ListPlaybackDevices(std::vector<PlaybackDevice>* devices) {
  std::lock_guard<std::mutex> lock(s_->mutex);
  *devices = s_->devices;
  return true;
}

bool FakeAudioEndpoint::SetDefaultDevice(const std::string& id) {
  s_->Note("SetDefaultDevice " + id);
  if (s_->setDefaultFails) return false;
  std::lock_guard<std::mutex> lock(s_->mutex);
  s_->defaultDevice = id;
  return true;
}

uint32_t FakeAudioEndpoint::DevicePeriodMs(const std::string&) { return 10; }

bool FakeAudioEndpoint::CreateVirtualDevice(const std::string&, const std::string& like, std::string* id) {
  s_->Note("CreateVirtualDevice like " + like);
  if (!s_->canCreateDevice) return false;
  ownDevice_ = *id = "own";
  return true;
}

void FakeAudioEndpoint::RemoveVirtualDevice() {
  if (ownDevice_.empty()) return;
  s_->Note("RemoveVirtualDevice");
  ownDevice_.clear();
}

int FakeAudioEndpoint::RemoveLeftoverVirtualDevices() { return 0; }

bool FakeAudioEndpoint::GetVolume(const std::string& id, DeviceVolume* volume) {
  s_->Note("GetVolume " + id);
  if (s_->getVolumeFails) return false;
  std::lock_guard<std::mutex> lock(s_->mutex);
  *volume = s_->volume;
  volume->muted = s_->muted[id];
  return true;
}

bool FakeAudioEndpoint::SetMute(const std::string& id, bool muted) {
  s_->Note("SetMute " + id + (muted ? " on" : " off"));
  if (s_->setMuteFails) return false;
  std::lock_guard<std::mutex> lock(s_->mutex);
  s_->muted[id] = muted;
  return true;
}

void FakeAudioEndpoint::WatchVolume(const std::string& id, std::function<void(const DeviceVolume&)> listener) {
  s_->Note("WatchVolume " + id + (listener ? " on" : " off"));
  listener_ = std::move(listener);
  std::lock_guard<std::mutex> lock(s_->mutex);
  s_->watching = static_cast<bool>(listener_);
}

bool FakeAudioEndpoint::OpenLoopback(const std::string& id, uint32_t, LoopbackFormat* format) {
  s_->Note("OpenLoopback " + id);
  if (s_->openFails) return false;
  *format = s_->format;
  chunk_.assign(static_cast<size_t>(s_->chunkFrames) * s_->format.channels, s_->sample);
  loopbackDevice_ = id;
  std::lock_guard<std::mutex> lock(s_->mutex);
  s_->loopbackOpen = true;
  return true;
}

int FakeAudioEndpoint::ReadChunk(uint32_t waitMs, const float** samples, uint32_t* frames) {
  int index = 0;
  {
    std::lock_guard<std::mutex> lock(s_->mutex);
    if (!s_->loopbackOpen || held_) return -1;
    index = s_->chunks;
    if (index == s_->failReadAtChunk) return -1;
    if (index == s_->deviceGoesAtChunk && !s_->deviceWent) {
      s_->deviceWent = true;
      s_->log.push_back("device gone " + loopbackDevice_);
      s_->devices.erase(std::remove_if(s_->devices.begin(), s_->devices.end(),
                                       [this](const PlaybackDevice& d) { return d.id == loopbackDevice_; }),
                        s_->devices.end());
      s_->defaultDevice.clear();
      s_->queriesUntilReplacement = s_->replacementAfterQueries;
      return -1;
    }
    if (index == s_->defaultMovesAtChunk && s_->defaultDevice != s_->movedDefault) {
      s_->log.push_back("default moves to " + s_->movedDefault);
      s_->defaultDevice = s_->movedDefault;
    }
  }
  if (index == s_->quietFromChunk && s_->quietReadsGiven < s_->quietReads) {
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      ++s_->quietReadsGiven;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));  // the read's wait, with nothing
    return 0;
  }
  const auto notice = s_->noticeBeforeChunk.find(index);
  if (notice != s_->noticeBeforeChunk.end() && listener_) listener_(notice->second);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a little pace, as a device has
  {
    std::lock_guard<std::mutex> lock(s_->mutex);
    ++s_->chunks;
  }
  held_ = true;
  *samples = chunk_.data();
  *frames = s_->chunkFrames;
  return 1;
}

bool FakeAudioEndpoint::ReleaseChunk() {
  if (!held_) return false;
  held_ = false;
  std::lock_guard<std::mutex> lock(s_->mutex);
  return s_->chunks - 1 != s_->failReleaseAtChunk;
}

void FakeAudioEndpoint::CloseLoopback() {
  std::lock_guard<std::mutex> lock(s_->mutex);
  if (!s_->loopbackOpen) return;
  s_->log.push_back("CloseLoopback");
  s_->loopbackOpen = false;
  held_ = false;
}

}  // namespace castora::test
