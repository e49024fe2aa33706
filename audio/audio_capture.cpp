#include "audio/audio_capture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// How a capture stream ended.
enum class StreamEnd {
  Stopped,        // the run stopped
  Failed,         // the stream failed while its device is still there, or the system is gone
  DeviceGone,     // the device it captured is no longer listed
  DefaultMoved,   // the captured default device is no longer the default
};

// No sound for this many chunks from a loopback that is quiet while idle: silence is sent
// from then on, a chunk at a time at the stream's pace.
constexpr uint32_t kQuietChunksBeforeSilence = 1;
// How often a capture of the default device itself looks whether the default moved.
constexpr auto kDefaultCheckInterval = std::chrono::milliseconds(500);
// How often, after the captured device went away, the capture looks for a new default.
constexpr auto kNewDefaultPoll = std::chrono::milliseconds(100);

enum class Listing { Listed, NotListed, NoList };

// Whether the sound system lists the device (NoList: the system itself does not answer).
Listing ListingOf(AudioEndpoint& endpoint, const std::string& id) {
  std::vector<PlaybackDevice> devices;
  if (!endpoint.ListPlaybackDevices(&devices)) return Listing::NoList;
  const bool listed = std::any_of(devices.begin(), devices.end(), [&id](const PlaybackDevice& d) { return d.id == id; });
  return listed ? Listing::Listed : Listing::NotListed;
}

// One chunk into the PCM queue: the stereo mix of the samples, or silence when samples is
// null. Waits while all packets are in use; false when the packet cannot hold the chunk.
bool PutChunk(const float* samples, uint32_t frames, const LoopbackFormat& format, float gain) {
  CaptureState& s = State();
  DataPacketQueue* queue = s.pcm.load();
  DataPacket* packet = nullptr;
  if (queue) queue->BeginWrite(&packet);
  if (!packet) return true;  // no queue, or stopped: the running flag is clear by now
  const uint64_t bytes = static_cast<uint64_t>(frames) * kStereoFrameBytes;
  if (bytes > UINT32_MAX || !packet->Reserve(static_cast<uint32_t>(bytes))) {
    queue->CancelWrite();
    return false;
  }
  if (samples) {
    MixToStereo(samples, frames, format.sides, gain, reinterpret_cast<float*>(packet->data));
  } else {
    std::memset(packet->data, 0, static_cast<size_t>(bytes));
  }
  packet->length = static_cast<uint32_t>(bytes);
  packet->timestamp = static_cast<int32_t>(AR_AudioClockMs());
  packet->param1 = static_cast<int32_t>(frames);
  packet->param2 = static_cast<int32_t>(format.sampleRate);
  queue->CommitWrite();
  return true;
}

// Copies chunks into the PCM queue until the run stops or the stream ends. A loopback
// that is quiet while nothing plays gets silence in its gaps, a chunk per chunk period,
// so that the receiver hears a steady stream as from PulseAudio's monitor. followDefault:
// the captured device is the default device itself, and the capture ends when it no
// longer is.
StreamEnd CaptureLoop(AudioEndpoint& endpoint, const std::string& device, const LoopbackFormat& format,
                      uint32_t chunkMs, bool followDefault, const IAEPVC& follower) {
  using Clock = std::chrono::steady_clock;
  CaptureState& s = State();
  const auto chunkPeriod = std::chrono::milliseconds(chunkMs);
  const uint32_t silenceFrames = static_cast<uint32_t>(static_cast<uint64_t>(format.sampleRate) * chunkMs / 1000);
  Clock::time_point lastSound = Clock::now();
  uint64_t silentChunks = 0;  // sent since the last sound
  Clock::time_point nextDefaultCheck = lastSound + kDefaultCheckInterval;
  while (s.running.load()) {
    const float* samples = nullptr;
    uint32_t frames = 0;
    const int read = endpoint.ReadChunk(format.quietWhileIdle ? chunkMs : kReadWaitMs, &samples, &frames);
    if (read < 0) return ListingOf(endpoint, device) == Listing::NotListed ? StreamEnd::DeviceGone : StreamEnd::Failed;
    const Clock::time_point now = Clock::now();
    if (followDefault && now >= nextDefaultCheck) {
      nextDefaultCheck = now + kDefaultCheckInterval;
      std::string current;
      if (endpoint.DefaultDevice(&current) && current != device) {
        if (read > 0) endpoint.ReleaseChunk();
        return StreamEnd::DefaultMoved;
      }
    }
    if (read == 0) {
      if (!format.quietWhileIdle || silenceFrames == 0) continue;
      const auto quietChunks = static_cast<uint64_t>((now - lastSound) / chunkPeriod);
      while (s.running.load() && quietChunks > kQuietChunksBeforeSilence + silentChunks) {
        if (!PutChunk(nullptr, silenceFrames, format, 0.0f)) return StreamEnd::Failed;
        ++silentChunks;
      }
      continue;
    }
    lastSound = now;
    silentChunks = 0;
    if (!PutChunk(samples, frames, format, follower.Gain())) return StreamEnd::Failed;
    if (!endpoint.ReleaseChunk()) return StreamEnd::Failed;
  }
  return StreamEnd::Stopped;
}

StreamEnd CaptureFrom(AudioEndpoint& endpoint, EndpointPreparation& preparation) {
  const std::string& device = preparation.CaptureDevice();
  IAEPVC follower;
  DeviceVolume saved;
  if (endpoint.GetVolume(device, &saved)) follower.OnNotify(saved);
  endpoint.WatchVolume(device, [&follower](const DeviceVolume& volume) { follower.OnNotify(volume); });
  LoopbackFormat format;
  StreamEnd end = StreamEnd::Failed;
  const uint32_t chunkMs = ChunkMs(endpoint.DevicePeriodMs(device));
  if (endpoint.OpenLoopback(device, chunkMs, &format)) {
    // Listening first: the sound moved to the device from now on is all captured.
    preparation.SwitchDefault();
    end = CaptureLoop(endpoint, device, format, chunkMs, preparation.CapturesTheDefault(), follower);
  }
  endpoint.CloseLoopback();
  endpoint.WatchVolume(device, {});
  return end;
}

// After the captured device went away: waits until the system has a default device
// that is there (a headset unplugged leaves the speakers; the only device gone, the next one
// plugged in). False when the run stopped first.
bool AwaitDefaultDevice(AudioEndpoint& endpoint) {
  CaptureState& s = State();
  while (s.running.load()) {
    std::string id;
    if (endpoint.DefaultDevice(&id) && ListingOf(endpoint, id) == Listing::Listed) return true;
    std::this_thread::sleep_for(kNewDefaultPoll);
  }
  return false;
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
    // The capture follows the default device: when the captured device goes away (a
    // headset unplugged, a dock or a projector's sound gone) or the default device it
    // captured is replaced, everything is put back and the capture starts again on the
    // new default.
    for (;;) {
      EndpointPreparation preparation(*endpoint);
      StreamEnd end = StreamEnd::Failed;
      if (preparation.Prepare()) end = CaptureFrom(*endpoint, preparation);
      preparation.Restore();
      if (end != StreamEnd::DeviceGone && end != StreamEnd::DefaultMoved) break;
      TraceWrite(end == StreamEnd::DeviceGone ? "AudioRec: the sound device went away, the capture follows the default device\n"
                                              : "AudioRec: the default sound device changed, the capture follows it\n");
      if (!AwaitDefaultDevice(*endpoint)) break;
    }
  } else {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: no sound server\n");
  }
  endpoint.reset();
  CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: exit from AR_CoreAudioAPICaptureThreadFunc.\n");
}

}  // namespace castora
