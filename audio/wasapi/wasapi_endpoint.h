#pragma once
// The audio endpoint over Windows Core Audio: playback devices are active render
// endpoints, the loopback is a shared-mode WASAPI loopback stream in the endpoint's mix
// format, paced by a waitable timer, on a thread registered with the multimedia class
// scheduler. Volume and mute are the endpoint's IAudioEndpointVolume, followed through an
// IAEPVC; the default device is set through the policy-configuration object, for every
// role (console, multimedia, communications). Windows gives programs no way to add a
// playback device, so there is no device of Castora's own: what the capture changes (a
// mute, the default device) is noted in a record before it is made, and a record left by
// a Castora that ended is put back by RemoveLeftoverVirtualDevices.
//
// COM is initialised (multithreaded) for the thread that connects, which is the thread
// that uses the object.
#include <windows.h>
#include <audioclient.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_endpoint.h"
#include "audio/wasapi/com_ptr.h"
#include "audio/wasapi/endpoint_volume_callback.h"
#include "audio/wasapi/sound_change_record.h"

namespace castora::wasapi {

class WasapiEndpoint final : public AudioEndpoint, private SoundChangeTarget {
 public:
  WasapiEndpoint();
  // OpenLoopback captures the named capture endpoint instead of the device's own loopback.
  // Wine over PulseAudio refuses the loopback but offers each sink's "Monitor of <sink>"
  // capture endpoint, which carries what the sink plays: a stand-in there, for tests.
  explicit WasapiEndpoint(std::wstring standInCaptureEndpoint);
  ~WasapiEndpoint() override;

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

  // The result of the last failing Core Audio call (S_OK when none failed).
  HRESULT LastError() const { return lastError_; }

 private:
  bool Check(HRESULT result);
  // The changes themselves, unrecorded (SoundChangeTarget).
  bool ApplyMute(const std::string& id, bool muted) override;
  bool ApplyDefault(const std::string& id, ERole role) override;
  bool DefaultFor(ERole role, std::string* id);
  ComPtr<IMMDevice> Device(const std::string& id);
  ComPtr<IAudioEndpointVolume> Volume(const std::string& id);
  ComPtr<IMMDevice> StandInDevice();
  void StopWatching();

  std::wstring standIn_;
  SoundChangeRecord record_{SoundChangeRecord::DefaultPath()};
  bool comInitialised_ = false;
  HRESULT lastError_ = S_OK;
  ComPtr<IMMDeviceEnumerator> enumerator_;

  // The volume notices of one device.
  ComPtr<IAudioEndpointVolume> watchedVolume_;
  IAEPVC* callback_ = nullptr;  // one reference held while registered

  // The loopback stream.
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> captureClient_;
  HANDLE timer_ = nullptr;
  HANDLE schedulerTask_ = nullptr;
  bool started_ = false;
  uint32_t channels_ = 0;
  bool chunkHeld_ = false;
  UINT32 heldFrames_ = 0;
  std::vector<float> silence_;  // handed out for packets the system marks silent
};

}  // namespace castora::wasapi
