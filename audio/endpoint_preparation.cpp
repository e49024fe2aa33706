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

void SetDefaultAudioPlaybackDevice(AudioEndpoint& endpoint, const std::string& id) {
  if (!endpoint.SetDefaultDevice(id)) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "SetDefaultAudioPlaybackDevice failed: %s\n", id.c_str());
  }
}

bool AR_SwitchToVirtualEndpoint(AudioEndpoint& endpoint, std::string* previousDefault) {
  previousDefault->clear();
  endpoint.DefaultDevice(previousDefault);
  CASTORA_TRACE_IF(g_trace.costOfAudio, "GetDefaultAudioEndpoint:%s\n", previousDefault->c_str());
  std::vector<PlaybackDevice> devices;
  endpoint.ListPlaybackDevices(&devices);
  bool switched = false;
  for (const PlaybackDevice& device : devices) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "found endpoint audio device : %s\n", device.description.c_str());
    CASTORA_TRACE_IF(g_trace.costOfAudio, "the audio device is %s\n", device.id.c_str());
    if (!switched && !device.id.empty() && IsVirtualDeviceDescription(device.description)) {
      CASTORA_TRACE_IF(g_trace.costOfAudio, "Set Audio\n");
      SetDefaultAudioPlaybackDevice(endpoint, device.id);
      switched = true;
    }
  }
  return switched;
}

bool EndpointPreparation::Prepare() {
  switched_ = AR_SwitchToVirtualEndpoint(endpoint_, &previousDefault_);
  if (!switched_) {
    // No virtual device: one of our own takes the sound instead of muting the speakers,
    // which would silence what the loopback hears.
    if (previousDefault_.empty()) return false;
    std::string own;
    if (!endpoint_.CreateVirtualDevice(kOwnVirtualDescription, previousDefault_, &own)) return false;
    ownDevice_ = true;
    CASTORA_TRACE_IF(g_trace.costOfAudio, "Set Audio\n");
    SetDefaultAudioPlaybackDevice(endpoint_, own);
  }
  return endpoint_.DefaultDevice(&captureDevice_);
}

void EndpointPreparation::Restore() {
  if ((switched_ || ownDevice_) && !previousDefault_.empty()) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "SetDefaultAudioPlaybackDevice\n");
    SetDefaultAudioPlaybackDevice(endpoint_, previousDefault_);
  }
  if (ownDevice_) endpoint_.RemoveVirtualDevice();
  switched_ = false;
  ownDevice_ = false;
}

}  // namespace castora
