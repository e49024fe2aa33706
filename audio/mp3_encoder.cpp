#include "audio/mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "audio/audio_process_state.h"
#include "audio/mp3_frame_accumulator.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr int kChannels = 2;
constexpr int kOutputSampleRate = 44100;
constexpr int kBitrateKbps = 128;
constexpr int kJointStereo = 1;  // MPEG_mode JOINT_STEREO
constexpr int kQuality = 3;
constexpr uint32_t kBytesPerStereoFrame = kChannels * sizeof(float);
// LAME's documented worst case for one call: 1.25 bytes per sample frame plus 7200.
constexpr double kBoundBytesPerFrame = 1.25;
constexpr uint32_t kBoundExtraBytes = 7200;
constexpr uint32_t kFlushBytes = 7200;
constexpr auto kStoppedQueuePause = std::chrono::milliseconds(1);

// The encoder thread's process-wide values (audio/audio_process_state.h).
using EncoderState = Mp3EncoderState;
EncoderState& State() { return AudioState().mp3; }

uint32_t OutputBound(uint32_t frames) {
  return static_cast<uint32_t>(static_cast<double>(frames) * kBoundBytesPerFrame + kBoundExtraBytes);
}

// The most frames one encode call may take so that its worst-case output still fits in
// the accumulator's free space; 0 when not even the fixed part fits.
uint32_t MaxFramesFor(uint32_t freeBytes) {
  if (freeBytes <= kBoundExtraBytes) return 0;
  return static_cast<uint32_t>((freeBytes - kBoundExtraBytes) / kBoundBytesPerFrame);
}

// Cuts the next whole frame into the packet taken from the MP3 queue and publishes it;
// without a whole frame the packet goes back unpublished and the result is false.
bool CommitCutFrame(Mp3FrameAccumulator& accumulator, DataPacket* packet, DataPacketQueue* out) {
  int32_t timestamp = 0;
  const uint32_t length = accumulator.CutFrame(packet->data, &timestamp);
  if (length == 0) {
    packet->length = 0;
    out->CancelWrite();
    return false;
  }
  packet->timestamp = timestamp;
  packet->length = length;
  out->CommitWrite();
  return true;
}

// Cuts every whole frame waiting in the accumulator into packets of the MP3 queue.
void DrainFrames(Mp3FrameAccumulator& accumulator, DataPacketQueue* out) {
  EncoderState& s = State();
  while (s.running.load()) {
    DataPacket* packet = nullptr;
    out->BeginWrite(&packet);
    if (!packet) {
      if (out->IsStopped()) std::this_thread::sleep_for(kStoppedQueuePause);
      continue;
    }
    if (!packet->Reserve(Mp3FrameAccumulator::kPaddedFrameBytes)) {
      out->CancelWrite();
      return;
    }
    if (!CommitCutFrame(accumulator, packet, out)) return;
  }
}

// Encodes one PCM packet. A packet larger than the accumulator can take in one call is
// encoded in slices, draining between them, so nothing is written past the accumulator's
// end and nothing is dropped while the run goes on.
void EncodePacket(DataPacket* pcm, DataPacketQueue* in, DataPacketQueue* out, Mp3FrameAccumulator& accumulator) {
  EncoderState& s = State();
  // Never read past the samples the packet holds, whatever its frame count says.
  const uint32_t frames = std::min(static_cast<uint32_t>(pcm->param1), pcm->length / kBytesPerStereoFrame);
  const auto* samples = reinterpret_cast<const float*>(pcm->data);
  bool rebased = false;
  uint32_t done = 0;
  for (;;) {
    const uint32_t slice = std::min(frames - done, MaxFramesFor(accumulator.Free()));
    int produced = 0;
    const uint32_t bound = OutputBound(slice);
    if (s.encoder && s.scratch->Reserve(bound)) {
      produced = lame_encode_buffer_interleaved_ieee_float(s.encoder, samples + static_cast<size_t>(done) * kChannels,
                                                           static_cast<int>(slice), s.scratch->data,
                                                           static_cast<int>(bound));
    }
    if (produced > 0) {
      accumulator.Append(s.scratch->data, static_cast<uint32_t>(produced));
      if (!rebased && pcm->timestamp != 0) accumulator.Rebase(static_cast<uint32_t>(pcm->timestamp));
      rebased = true;
    }
    done += slice;
    const bool last = slice == 0 || done >= frames || !s.running.load();
    if (last) in->EndRead();
    if (produced > 0) DrainFrames(accumulator, out);
    if (last) return;
  }
}

// At the end of the run: whatever the encoder still holds, and at most one more frame.
void FlushLastFrame(Mp3FrameAccumulator& accumulator, DataPacketQueue* out) {
  EncoderState& s = State();
  if (!out || !s.encoder) return;
  DataPacket* packet = nullptr;
  out->BeginWrite(&packet);
  if (!packet) return;
  if (!packet->Reserve(Mp3FrameAccumulator::kPaddedFrameBytes) || !s.scratch->Reserve(kFlushBytes)) {
    out->CancelWrite();
    return;
  }
  const int flushed = lame_encode_flush(s.encoder, s.scratch->data, static_cast<int>(kFlushBytes));
  if (flushed > 0) {
    accumulator.Append(s.scratch->data, std::min(static_cast<uint32_t>(flushed), accumulator.Free()));
  }
  CommitCutFrame(accumulator, packet, out);
}

void CloseEncoder() {
  EncoderState& s = State();
  if (s.encoder) lame_close(s.encoder);
  s.encoder = nullptr;
}

}  // namespace

void Pcm2Mp3_Initialize() {
  EncoderState& s = State();
  s.scratch = std::make_unique<DataPacket>();
  s.pcmIn.store(nullptr);
  s.mp3Out.store(nullptr);
}

void Pcm2Mp3_BindQueues(DataPacketQueue* pcmIn, DataPacketQueue* mp3Out) {
  State().pcmIn.store(pcmIn);
  State().mp3Out.store(mp3Out);
}

void Pcm2Mp3_Start() {
  EncoderState& s = State();
  if (s.thread.joinable()) return;  // one encoder thread per run
  if (!s.scratch) s.scratch = std::make_unique<DataPacket>();
  s.running.store(true);
  s.thread = std::thread(EncodePcm2Mp3ThreadFunc);
}

void Pcm2Mp3_Stop() {
  EncoderState& s = State();
  s.running.store(false);
  if (DataPacketQueue* in = s.pcmIn.load()) in->Stop();
  if (DataPacketQueue* out = s.mp3Out.load()) out->Stop();
  if (s.thread.joinable()) s.thread.join();
}

void Pcm2Mp3_Release() { State().scratch.reset(); }

bool Pcm2Mp3_OpenEncoder(uint32_t inputSampleRate) {
  EncoderState& s = State();
  CloseEncoder();
  lame_t encoder = lame_init();
  if (!encoder) return false;
  lame_set_num_channels(encoder, kChannels);
  lame_set_in_samplerate(encoder, static_cast<int>(inputSampleRate));
  lame_set_out_samplerate(encoder, kOutputSampleRate);
  lame_set_brate(encoder, kBitrateKbps);
  lame_set_mode(encoder, static_cast<MPEG_mode>(kJointStereo));
  lame_set_quality(encoder, kQuality);
  lame_init_params(encoder);
  s.encoder = encoder;
  s.openCount.fetch_add(1);
  return true;
}

int Pcm2Mp3_EncoderOpenCount() { return State().openCount.load(); }

void EncodePcm2Mp3ThreadFunc() {
  EncoderState& s = State();
  CASTORA_TRACE_IF(g_trace.encode, "Pcm2Mp3: EncodePcm2Mp3ThreadFunc\n");
  auto accumulator = std::make_unique<Mp3FrameAccumulator>();
  s.openCount.store(0);
  Pcm2Mp3_OpenEncoder(kOutputSampleRate);
  DataPacketQueue* in = s.pcmIn.load();
  DataPacketQueue* out = s.mp3Out.load();
  while (s.running.load()) {
    DataPacket* pcm = nullptr;
    if (in) in->BeginRead(&pcm);
    if (!pcm) {
      if (!in || in->IsStopped()) std::this_thread::sleep_for(kStoppedQueuePause);
      continue;
    }
    if (pcm->param2 <= 0 || !out) {
      in->EndRead();  // no rate to encode at, or nowhere to put frames: consumed
      continue;
    }
    if (!s.encoder || lame_get_in_samplerate(s.encoder) != pcm->param2) {
      Pcm2Mp3_OpenEncoder(static_cast<uint32_t>(pcm->param2));
      accumulator->DropBytes();
    }
    EncodePacket(pcm, in, out, *accumulator);
  }
  FlushLastFrame(*accumulator, out);
  CloseEncoder();
  accumulator.reset();
  CASTORA_TRACE_IF(g_trace.encode, "Pcm2Mp3: Exit EncodePcm2Mp3\n");
}

}  // namespace castora
