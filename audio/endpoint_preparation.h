#pragma once
// Routes the PC's sound to a virtual playback device for the time of the capture, so the
// speakers stay silent while the receiver plays it, and puts everything back afterwards.
//
// A device whose description contains "Quarvo" or "Virtual" (case-sensitive, the first
// in the server's order) becomes the default. Without one, Castora creates its own
// virtual device (description kOwnVirtualDescription, volume taken from the default
// device) and makes it the default; it is removed again by Restore. Streams that follow
// the default device move with it both ways.
#include <string>

#include "audio/audio_endpoint.h"

namespace castora {

inline constexpr const char* kOwnVirtualDescription = "Quarvo Virtual Speakers";

// True when a device with this description is taken as a virtual device.
bool IsVirtualDeviceDescription(const std::string& description);

// Makes the device the default playback device. Failures are traced only.
void SetDefaultAudioPlaybackDevice(AudioEndpoint& endpoint, const std::string& id);

// Looks for a virtual device and makes the first one the default. *previousDefault gets
// the default device as it was (empty when there was none). Returns whether a switch
// was made; a switch counts once it was asked for.
bool AR_SwitchToVirtualEndpoint(AudioEndpoint& endpoint, std::string* previousDefault);

class EndpointPreparation {
 public:
  explicit EndpointPreparation(AudioEndpoint& endpoint) : endpoint_(endpoint) {}
  ~EndpointPreparation() { Restore(); }
  EndpointPreparation(const EndpointPreparation&) = delete;
  EndpointPreparation& operator=(const EndpointPreparation&) = delete;

  // Switches to a virtual device, or creates Castora's own. False when there is no
  // default device to start from or no virtual device could be had; Restore still
  // undoes whatever was done.
  bool Prepare();
  // The device to capture after Prepare.
  const std::string& CaptureDevice() const { return captureDevice_; }
  // Puts the previous default back and removes Castora's own device. Safe to call again.
  void Restore();

 private:
  AudioEndpoint& endpoint_;
  std::string previousDefault_;
  std::string captureDevice_;
  bool switched_ = false;
  bool ownDevice_ = false;
};

}  // namespace castora
