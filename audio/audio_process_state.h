#pragma once
// The audio side's process-wide values, in one place: the sound capture thread's and
// the MP3 encoder thread's. The mirroring run starts, binds, stops and releases both
// from the main dialog's thread; the comments say which thread writes each value.
#include <atomic>
#include <memory>
#include <thread>

#include "audio/audio_capture.h"
#include "platform/perf_clock.h"
#include "session/data_packet.h"
#include "session/data_packet_queue.h"

struct lame_global_struct;  // LAME's encoder (lame_t)

namespace castora {

// The sound capture (AR_*).
struct AudioCaptureState {
  std::atomic<bool> running{false};            // main thread (AR_Start, AR_Stop); read by the capture thread
  std::thread thread;                          // main thread
  std::atomic<DataPacketQueue*> pcm{nullptr};  // main thread (AR_BindPcmQueue); the capture thread writes into it
  PerfClock clock;                             // started by AR_Start; read by the MP3 thread (AR_AudioClockMs)
  std::atomic<bool> clockExists{false};        // main thread (AR_Start, AR_Release)
  AudioEndpointFactory endpointFactory;        // set before the thread starts, read by it; empty: the system's
};

// The MP3 encoder (Pcm2Mp3_*).
struct Mp3EncoderState {
  lame_global_struct* encoder = nullptr;         // the MP3 thread (opened at its start, closed at the next open)
  std::atomic<bool> running{false};              // main thread (Pcm2Mp3_Start, Pcm2Mp3_Stop)
  std::thread thread;                            // main thread
  std::atomic<DataPacketQueue*> pcmIn{nullptr};  // main thread (Pcm2Mp3_BindQueues)
  std::atomic<DataPacketQueue*> mp3Out{nullptr};
  std::unique_ptr<DataPacket> scratch;           // main thread (Initialize, Release); used by the MP3 thread
  std::atomic<int> openCount{0};                 // the MP3 thread
};

struct AudioProcessState {
  AudioCaptureState capture;
  Mp3EncoderState mp3;
};

AudioProcessState& AudioState();

// Stops both threads (their bound queues must exist while they run) and puts every value
// back as at process start (the MP3 encoder stays open until the next run opens a new
// one). For tests between cases.
void ResetAudioProcessState();

}  // namespace castora
