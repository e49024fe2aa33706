#pragma once
// Routes the PC's sound to a virtual playback device for the time of the capture, so the
// speakers stay silent while the receiver plays it, and puts everything back afterwards.
//
// A device whose description contains "Quarvo" or "Virtual" (case-sensitive, the first
// in the server's order) is taken. Without one, Castora creates its own virtual device
// (description kOwnVirtualDescription, volume taken from the default device); it is
// removed again by Restore. The device becomes the default once the capture listens to
// it, so the first sound moved there is captured; streams that follow the default device
// move with it both ways.
//
// Where no device can be made (Windows) and the loopback hears the mix before the device's
// mute, the default device itself is captured and muted instead, from the moment the
// capture listens until Restore gives it back the mute state it had.
#include <string>

#include "audio/audio_endpoint.h"

namespace castora {

inline constexpr const char* kOwnVirtualDescription = "Quarvo Virtual Speakers";

// True when a device with this description is taken as a virtual device.
bool IsVirtualDeviceDescription(const std::string& description);

// Removes the own virtual devices that Castoras which have ended left behind (a crash, a
// kill), giving the default back to the device each had taken it from. Traced.
void RemoveLeftoverVirtualDevices(AudioEndpoint& endpoint);

// Makes the device the default playback device. Failures are traced only.
void SetDefaultAudioPlaybackDevice(AudioEndpoint& endpoint, const std::string& id);

// The first virtual playback device in the server's order; empty when there is none.
std::string FindVirtualEndpoint(AudioEndpoint& endpoint);

// Makes the virtual device the default. Returns whether a switch was made; a switch
// counts once it was asked for.
bool AR_SwitchToVirtualEndpoint(AudioEndpoint& endpoint, const std::string& device);

class EndpointPreparation {
 public:
  explicit EndpointPreparation(AudioEndpoint& endpoint) : endpoint_(endpoint) {}
  ~EndpointPreparation() { Restore(); }
  EndpointPreparation(const EndpointPreparation&) = delete;
  EndpointPreparation& operator=(const EndpointPreparation&) = delete;

  // Finds the virtual device, or creates Castora's own. False when there is none and no
  // default device to model one on.
  bool Prepare();
  // The device to capture after Prepare.
  const std::string& CaptureDevice() const { return captureDevice_; }
  // True when the device captured is the default device itself (muted while captured):
  // the capture must follow it when another device becomes the default.
  bool CapturesTheDefault() const { return muteDefault_; }
  // Makes the capture device the default (or mutes the default device, see above).
  void SwitchDefault();
  // Puts the previous default back (or the default device's mute state) and removes
  // Castora's own device. Safe to call again.
  void Restore();

 private:
  AudioEndpoint& endpoint_;
  std::string previousDefault_;
  std::string captureDevice_;
  bool switched_ = false;
  bool ownDevice_ = false;
  bool muteDefault_ = false;  // no virtual device: the default device is muted instead
  bool savedMute_ = false;    // its mute state as found
  bool muted_ = false;        // the mute was asked for and is to be given back
};

}  // namespace castora
