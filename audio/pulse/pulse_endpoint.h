#pragma once
// The audio endpoint over PulseAudio: playback devices are sinks, the loopback is a
// record stream on the sink's monitor source, Castora's own virtual device is a null
// sink loaded for the time of the capture. The connection carries this process's identity
// (kOwnerProperty) for as long as it lasts, so that the server's clients show which
// Castoras still run.
#include <pulse/stream.h>

#include <cstdint>
#include <string>

#include "audio/audio_endpoint.h"
#include "audio/pulse/pulse_connection.h"

namespace castora {

class PulseEndpoint final : public AudioEndpoint {
 public:
  explicit PulseEndpoint(std::string server);
  ~PulseEndpoint() override;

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
  static void OnSubscription(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
  void RequestWatchedVolume();
  // Unloads the module of an own device and waits until its sink has gone: the server
  // answers an unload before it has done it, and until then the sink is still listed.
  bool UnloadOwnDevice(uint32_t module, uint32_t sinkIndex);
  bool AwaitSinkGone(uint32_t sinkIndex);

  std::string server_;
  PulseConnection connection_;
  pa_stream* stream_ = nullptr;
  uint32_t frameBytes_ = 0;
  bool chunkHeld_ = false;
  std::string ownIdentity_;  // FormatProcessIdentity of this process
  uint32_t ownModule_;
  uint32_t ownSinkIndex_;
  std::string ownDevice_;
  uint64_t sinksRemoved_ = 0;  // removal notices received
  uint32_t watchedIndex_;
  std::function<void(const DeviceVolume&)> listener_;
};

}  // namespace castora
