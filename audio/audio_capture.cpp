#include "audio/audio_capture.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "audio/audio_endpoint.h"
#include "audio/audio_process_state.h"
#include "audio/endpoint_preparation.h"
#include "audio/stereo_mix.h"
#include "audio/volume_follower.h"
#include "platform/perf_clock.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr uint32_t kStereoFrameBytes = 2 * sizeof(float);
// Pacing: chunks of half the device period, never below the floor (a smaller chunk only
// multiplies wake-ups and leaves the 8-packet PCM queue a few milliseconds of slack).
constexpr uint32_t kChunkFloorMs = 5;
// Used when the device gives no usable period (an idle virtual device reports its whole
// buffer, seconds long, as its latency).
constexpr uint32_t kUsualDevicePeriodMs = 10;
constexpr uint32_t kLongestDevicePeriodMs = 100;
// How long one wait for sound may last before the running flag is looked at again.
constexpr uint32_t kReadWaitMs = 50;

// The capture thread's process-wide values (audio/audio_process_state.h).
using CaptureState = AudioCaptureState;
CaptureState& State() { return AudioState().capture; }

uint32_t ChunkMs(uint32_t devicePeriodMs) {
  if (devicePeriodMs == 0 || devicePeriodMs > kLongestDevicePeriodMs) devicePeriodMs = kUsualDevicePeriodMs;
  return std::max(devicePeriodMs / 2, kChunkFloorMs);
}

// Copies chunks into the PCM queue until the run stops or the stream fails.
void CaptureLoop(AudioEndpoint& endpoint, const LoopbackFormat& format, const IAEPVC& follower) {
  CaptureState& s = State();
  while (s.running.load()) {
    const float* samples = nullptr;
    uint32_t frames = 0;
    const int read = endpoint.ReadChunk(kReadWaitMs, &samples, &frames);
    if (read < 0) return;
    if (read == 0) continue;
    DataPacketQueue* queue = s.pcm.load();
    DataPacket* packet = nullptr;
    if (queue) queue->BeginWrite(&packet);  // waits while all packets are in use
    if (!packet) {  // no queue, or stopped: the running flag is clear by now
      if (!endpoint.ReleaseChunk()) return;
      continue;
    }
    const uint64_t bytes = static_cast<uint64_t>(frames) * kStereoFrameBytes;
    if (bytes > UINT32_MAX || !packet->Reserve(static_cast<uint32_t>(bytes))) {
      queue->CancelWrite();
      return;
    }
    MixToStereo(samples, frames, format.sides, follower.Gain(), reinterpret_cast<float*>(packet->data));
    packet->length = static_cast<uint32_t>(bytes);
    packet->timestamp = static_cast<int32_t>(AR_AudioClockMs());
    packet->param1 = static_cast<int32_t>(frames);
    packet->param2 = static_cast<int32_t>(format.sampleRate);
    queue->CommitWrite();
    if (!endpoint.ReleaseChunk()) return;
  }
}

void CaptureFrom(AudioEndpoint& endpoint, EndpointPreparation& preparation) {
  const std::string& device = preparation.CaptureDevice();
  IAEPVC follower;
  DeviceVolume saved;
  if (endpoint.GetVolume(device, &saved)) follower.OnNotify(saved);
  endpoint.WatchVolume(device, [&follower](const DeviceVolume& volume) { follower.OnNotify(volume); });
  LoopbackFormat format;
  if (endpoint.OpenLoopback(device, ChunkMs(endpoint.DevicePeriodMs(device)), &format)) {
    // Listening first: the sound moved to the device from now on is all captured.
    preparation.SwitchDefault();
    CaptureLoop(endpoint, format, follower);
  }
  endpoint.CloseLoopback();
  endpoint.WatchVolume(device, {});
}

// The sound system the capture uses (see AR_SetEndpointFactory), not yet connected.
std::unique_ptr<AudioEndpoint> MakeEndpoint() {
  const AudioEndpointFactory& factory = State().endpointFactory;
  return factory ? factory() : CreateAudioEndpoint();
}

}  // namespace

void AR_Initialize() {
  CaptureState& s = State();
  s.clock.Start();
  s.clockExists.store(true);
  s.pcm.store(nullptr);
}

void AR_BindPcmQueue(DataPacketQueue* pcm) { State().pcm.store(pcm); }

void AR_Start(bool captureAudio) {
  CaptureState& s = State();
  s.clock.Start();
  if (s.thread.joinable()) return;  // one capture thread per run
  s.running.store(captureAudio);
  if (captureAudio) s.thread = std::thread(AR_CoreAudioAPICaptureThreadFunc);
}

void AR_Stop() {
  CaptureState& s = State();
  s.running.store(false);
  if (DataPacketQueue* pcm = s.pcm.load()) pcm->Stop();
  if (s.thread.joinable()) s.thread.join();
}

void AR_Release() { State().clockExists.store(false); }

void AR_SetEndpointFactory(AudioEndpointFactory factory) { State().endpointFactory = std::move(factory); }

uint32_t AR_AudioClockMs() {
  const CaptureState& s = State();
  return s.clockExists.load() ? s.clock.NowMs() : 0;
}

void RestoreSoundLeftByEndedRuns() {
  // The sound system gets a thread of its own, as the capture's: on Windows it sets up COM
  // for its thread, which must not change the caller's.
  std::thread worker([] {
    std::unique_ptr<AudioEndpoint> endpoint = MakeEndpoint();
    if (endpoint && endpoint->Connect()) RemoveLeftoverVirtualDevices(*endpoint);
  });
  worker.join();
}

void AR_CoreAudioAPICaptureThreadFunc() {
  CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: AR_CoreAudioAPICaptureThreadFunc\n");
  std::unique_ptr<AudioEndpoint> endpoint = MakeEndpoint();
  if (endpoint && endpoint->Connect()) {
    EndpointPreparation preparation(*endpoint);
    if (preparation.Prepare()) CaptureFrom(*endpoint, preparation);
    preparation.Restore();
  } else {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: no sound server\n");
  }
  endpoint.reset();
  CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: exit from AR_CoreAudioAPICaptureThreadFunc.\n");
}

}  // namespace castora
