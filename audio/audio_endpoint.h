#pragma once
// The sound server as the audio capture sees it: playback devices, the default device,
// device volume with change notices, Castora's own virtual playback device, and a
// loopback stream of what one device plays. One implementation per sound system
// (audio/pulse/, audio/wasapi/). An object is used by one thread only. Volume notices come
// on that thread while it waits in ReadChunk (PulseAudio) or on the sound system's own
// notification thread (Windows): a listener must be safe to call from another thread, and
// is no longer called once WatchVolume has returned from stopping the notices.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace castora {

struct PlaybackDevice {
  std::string id;           // the server's name of the device
  std::string description;  // the name users see
};

struct DeviceVolume {
  float linear = 1.0f;          // factor the device applies to what it plays, 0.0 .. 1.0
  bool muted = false;
  // The loopback already holds the device's volume and mute (PulseAudio's monitor of a
  // software-volume device); false where it hears the mix before them (Windows loopback).
  bool monitorCarriesVolume = true;
};

// Where a channel of the loopback sits, for the mix to stereo.
enum class ChannelSide : uint8_t { Left, Right, Centre, LowFrequency };

struct LoopbackFormat {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  std::vector<ChannelSide> sides;  // one per channel
  // The loopback delivers nothing while nothing plays (Windows), where PulseAudio's
  // monitor delivers silence: the capture then sends silence at the stream's pace itself.
  bool quietWhileIdle = false;
};

class AudioEndpoint {
 public:
  virtual ~AudioEndpoint() = default;

  // Reaches the sound server. False when there is none (or it does not answer).
  virtual bool Connect() = 0;
  // The current default playback device; false when there is none.
  virtual bool DefaultDevice(std::string* id) = 0;
  // Playback devices in the server's order.
  virtual bool ListPlaybackDevices(std::vector<PlaybackDevice>* devices) = 0;
  // Makes the device the default; streams that follow the default move with it.
  virtual bool SetDefaultDevice(const std::string& id) = 0;
  // The device's period in milliseconds (0 when the server does not say).
  virtual uint32_t DevicePeriodMs(const std::string& id) = 0;

  // Creates Castora's own virtual playback device with the given description, with the
  // rate, channels and volume of the device "like". Its id on success; false also where
  // the sound system gives programs no way to add a device (Windows).
  virtual bool CreateVirtualDevice(const std::string& description, const std::string& like, std::string* id) = 0;
  // Removes the device made by CreateVirtualDevice (no effect when there is none).
  virtual void RemoveVirtualDevice() = 0;
  // Removes the own devices of Castoras that are no longer running (they ended without
  // removing theirs), giving the default back to the device each had taken it from.
  // Returns how many were removed.
  virtual int RemoveLeftoverVirtualDevices() = 0;

  virtual bool GetVolume(const std::string& id, DeviceVolume* volume) = 0;
  // Mutes or unmutes the device (what it plays out; see monitorCarriesVolume for whether
  // the loopback hears it). False when the device or the system refuses.
  virtual bool SetMute(const std::string& id, bool muted) = 0;
  // Calls listener with the device's volume each time it changes (an empty function
  // stops the notices).
  virtual void WatchVolume(const std::string& id, std::function<void(const DeviceVolume&)> listener) = 0;

  // Opens the loopback of the device as interleaved 32-bit float at the device's own
  // rate and channel layout, delivered in chunks of about chunkMs milliseconds.
  virtual bool OpenLoopback(const std::string& id, uint32_t chunkMs, LoopbackFormat* format) = 0;
  // Waits up to waitMs for the next chunk. 1: samples/frames set (hand the chunk back
  // with ReleaseChunk); 0: nothing yet; -1: the stream, its device or the server is gone
  // (the capture then looks whether the device is still listed).
  virtual int ReadChunk(uint32_t waitMs, const float** samples, uint32_t* frames) = 0;
  virtual bool ReleaseChunk() = 0;
  virtual void CloseLoopback() = 0;
};

// The sound system of this build, connected to the default server
// (server empty) or to the one named.
std::unique_ptr<AudioEndpoint> CreateAudioEndpoint(const std::string& server = std::string());

}  // namespace castora
