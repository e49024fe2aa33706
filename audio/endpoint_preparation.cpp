#include "audio/endpoint_preparation.h"

#include <vector>

#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {
constexpr const char* kVirtualMarks[] = {"Quarvo", "Virtual"};
}  // namespace

bool IsVirtualDeviceDescription(const std::string& description) {
  for (const char* mark : kVirtualMarks) {
    if (description.find(mark) != std::string::npos) return true;
  }
  return false;
}

void RemoveLeftoverVirtualDevices(AudioEndpoint& endpoint) {
  if (const int leftovers = endpoint.RemoveLeftoverVirtualDevices()) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "removed %d leftover virtual device(s)\n", leftovers);
  }
}

void SetDefaultAudioPlaybackDevice(AudioEndpoint& endpoint, const std::string& id) {
  if (!endpoint.SetDefaultDevice(id)) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "SetDefaultAudioPlaybackDevice failed: %s\n", id.c_str());
  }
}

std::string FindVirtualEndpoint(AudioEndpoint& endpoint) {
  std::vector<PlaybackDevice> devices;
  endpoint.ListPlaybackDevices(&devices);
  std::string found;
  for (const PlaybackDevice& device : devices) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "found endpoint audio device : %s\n", device.description.c_str());
    CASTORA_TRACE_IF(g_trace.costOfAudio, "the audio device is %s\n", device.id.c_str());
    if (found.empty() && !device.id.empty() && IsVirtualDeviceDescription(device.description)) found = device.id;
  }
  return found;
}

bool AR_SwitchToVirtualEndpoint(AudioEndpoint& endpoint, const std::string& device) {
  if (device.empty()) return false;
  CASTORA_TRACE_IF(g_trace.costOfAudio, "Set Audio\n");
  SetDefaultAudioPlaybackDevice(endpoint, device);
  return true;
}

bool EndpointPreparation::Prepare() {
  // A Castora that crashed while capturing left its device behind as the default (the
  // program start removes it too; this covers one that crashed since).
  RemoveLeftoverVirtualDevices(endpoint_);
  endpoint_.DefaultDevice(&previousDefault_);
  CASTORA_TRACE_IF(g_trace.costOfAudio, "GetDefaultAudioEndpoint:%s\n", previousDefault_.c_str());
  captureDevice_ = FindVirtualEndpoint(endpoint_);
  if (!captureDevice_.empty()) return true;
  // No virtual device: one of our own takes the sound instead of muting the speakers,
  // which would silence what the loopback hears.
  if (previousDefault_.empty()) return false;
  if (endpoint_.CreateVirtualDevice(kOwnVirtualDescription, previousDefault_, &captureDevice_)) {
    ownDevice_ = true;
    return true;
  }
  // No device of our own either: the default device is captured and muted, where muting
  // it leaves the loopback its sound.
  DeviceVolume volume;
  if (!endpoint_.GetVolume(previousDefault_, &volume) || volume.monitorCarriesVolume) return false;
  captureDevice_ = previousDefault_;
  muteDefault_ = true;
  savedMute_ = volume.muted;
  return true;
}

void EndpointPreparation::SwitchDefault() {
  if (muteDefault_) {
    muted_ = true;
    if (!endpoint_.SetMute(captureDevice_, true)) {
      CASTORA_TRACE_IF(g_trace.costOfAudio, "SetMute failed: %s\n", captureDevice_.c_str());
    }
    return;
  }
  switched_ = AR_SwitchToVirtualEndpoint(endpoint_, captureDevice_);
}

void EndpointPreparation::Restore() {
  if (switched_ && !previousDefault_.empty()) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "SetDefaultAudioPlaybackDevice\n");
    SetDefaultAudioPlaybackDevice(endpoint_, previousDefault_);
  }
  if (muted_) endpoint_.SetMute(captureDevice_, savedMute_);
  if (ownDevice_) endpoint_.RemoveVirtualDevice();
  switched_ = false;
  ownDevice_ = false;
  muted_ = false;
}

}  // namespace castora
