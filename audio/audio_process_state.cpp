#include "audio/audio_process_state.h"

#include "audio/mp3_encoder.h"

namespace castora {

AudioProcessState& AudioState() {
  static AudioProcessState state;
  return state;
}

void ResetAudioProcessState() {
  AudioProcessState& s = AudioState();
  // A thread still running is stopped through its queues, which exist while it runs;
  // once the threads have ended the bound queues may be gone and are only forgotten.
  if (s.capture.thread.joinable()) AR_Stop();
  if (s.mp3.thread.joinable()) Pcm2Mp3_Stop();
  s.capture.running.store(false);
  s.mp3.running.store(false);
  AR_BindPcmQueue(nullptr);
  AR_Release();
  AR_SetEndpointFactory({});
  Pcm2Mp3_BindQueues(nullptr, nullptr);
  Pcm2Mp3_Release();
  s.capture.clock.Start();
  s.mp3.openCount.store(0);
}

}  // namespace castora
