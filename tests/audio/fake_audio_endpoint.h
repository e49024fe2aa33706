#pragma once
// A scripted sound system beside the audio-endpoint seam, for the capture's rules that a
// real server cannot show on demand: refusals at every step, a loopback that hears the
// mix before the device's volume and mute (as on Windows), volume notices at a chosen
// chunk. It keeps the devices' state (default, mute, watched, loopback open) and a log of
// the calls that change or read it, shared with the test after the capture thread has
// dropped the endpoint.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_endpoint.h"

namespace castora::test {

struct FakeSoundSystem {
  // The script.
  bool connects = true;
  std::vector<PlaybackDevice> devices;
  bool canCreateDevice = false;          // a device of our own can be made (as on PulseAudio)
  DeviceVolume volume{0.5f, false, false};  // of every device, as found
  bool getVolumeFails = false;
  bool setMuteFails = false;
  bool setDefaultFails = false;
  bool openFails = false;
  LoopbackFormat format{48000, 2, {ChannelSide::Left, ChannelSide::Right}};
  uint32_t chunkFrames = 480;
  float sample = 0.5f;                   // every sample of every chunk
  int failReadAtChunk = -1;              // ReadChunk gives -1 instead of this chunk
  int failReleaseAtChunk = -1;           // ReleaseChunk fails for this chunk
  std::map<int, DeviceVolume> noticeBeforeChunk;  // a volume notice just before chunk n
  // Nothing plays: from this chunk on, quietReads reads wait their time and give nothing
  // (a Windows loopback, format.quietWhileIdle, hands out no packet meanwhile).
  int quietFromChunk = -1;
  int quietReads = 0;
  // The device the loopback hears goes away at this chunk (its read fails, it is no longer
  // listed); the replacement becomes the default after that many default-device queries
  // (0: at once).
  int deviceGoesAtChunk = -1;
  PlaybackDevice replacement;
  int replacementAfterQueries = 0;
  // Another listed device becomes the default at this chunk (the stream goes on).
  int defaultMovesAtChunk = -1;
  std::string movedDefault;

  // The state.
  std::mutex mutex;
  std::string defaultDevice;
  std::map<std::string, bool> muted;
  bool watching = false;
  bool loopbackOpen = false;
  int chunks = 0;  // chunks handed out
  std::vector<std::string> log;
  int quietReadsGiven = 0;
  bool deviceWent = false;
  int queriesUntilReplacement = -1;  // counting down after the device went

  std::vector<std::string> Log();
  int Chunks();
  void Note(const std::string& call);
};

class FakeAudioEndpoint final : public AudioEndpoint {
 public:
  explicit FakeAudioEndpoint(std::shared_ptr<FakeSoundSystem> system) : s_(std::move(system)) {}

  bool Connect() override;
  bool DefaultDevice(std::string* id) override;
  bool ListPlaybackDevices(std::vector<PlaybackDevice>* devices) override;
  bool SetDefaultDevice(const std::string& id) override;
  uint32_t DevicePeriodMs(const std::string& id) override;
  bool CreateVirtualDevice(const std::string& description, const std::string& like, std::string* id) override;
  void RemoveVirtualDevice() override;
  int RemoveLeftoverVirtualDevices() override;
  bool GetVolume(const std::string& id, DeviceVolume* volume) override;
  bool SetMute(const std::string& id, bool muted) override;
  void WatchVolume(const std::string& id, std::function<void(const DeviceVolume&)> listener) override;
  bool OpenLoopback(const std::string& id, uint32_t chunkMs, LoopbackFormat* format) override;
  int ReadChunk(uint32_t waitMs, const float** samples, uint32_t* frames) override;
  bool ReleaseChunk() override;
  void CloseLoopback() override;

 private:
  std::shared_ptr<FakeSoundSystem> s_;
  std::function<void(const DeviceVolume&)> listener_;
  std::string ownDevice_;
  std::vector<float> chunk_;
  std::string loopbackDevice_;
  bool held_ = false;
};

}  // namespace castora::test
