#pragma once
// Loopback capture of what the PC plays, for one mirroring run: a thread that reads the
// playback mix of the default playback device as interleaved 32-bit float stereo,
// stamps every chunk with the AudioClock and puts it into the PCM queue.
//
// While it captures, the sound is routed to a virtual playback device (an existing one
// whose description holds "Quarvo" or "Virtual", else one of Castora's own), so the PC's
// own speakers stay silent; everything is put back when the capture ends, on every path.
//
// Order of use within a run: AR_Initialize, AR_BindPcmQueue, AR_Start ... AR_Stop,
// AR_Release. The PCM queue belongs to the run's owner.
#include <cstdint>
#include <functional>
#include <memory>

#include "audio/audio_endpoint.h"
#include "session/data_packet_queue.h"

namespace castora {

// Creates (or restarts) the AudioClock and clears the PCM queue binding.
void AR_Initialize();
// Binds the PCM queue the capture writes into.
void AR_BindPcmQueue(DataPacketQueue* pcm);
// Restarts the AudioClock at 0; when captureAudio is true, sets the running flag and
// starts AR_CoreAudioAPICaptureThreadFunc, otherwise leaves the capture idle (nothing is
// switched or created).
void AR_Start(bool captureAudio);
// Clears the running flag, stops the bound PCM queue and waits for the capture thread.
void AR_Stop();
// Deletes the AudioClock (after AR_Stop).
void AR_Release();

// The AudioClock's reading in milliseconds since the last AR_Initialize / AR_Start;
// 0 when there is no clock.
uint32_t AR_AudioClockMs();

// The sound system the capture thread opens: CreateAudioEndpoint() unless a factory is set
// (a scripted endpoint in tests, or one configured otherwise). Set it before AR_Start; an
// empty function restores the default.
using AudioEndpointFactory = std::function<std::unique_ptr<AudioEndpoint>()>;
void AR_SetEndpointFactory(AudioEndpointFactory factory);

// Puts back what Castoras that ended without doing so (a crash, a kill) left on the sound
// server: their own virtual devices removed, the default device given back to the one each
// had replaced. Called at program start, before anything uses sound; it uses the sound
// system the capture uses, from a thread of its own as the capture does, and returns when
// it is done.
void RestoreSoundLeftByEndedRuns();

// The capture thread's body; started by AR_Start.
void AR_CoreAudioAPICaptureThreadFunc();

}  // namespace castora
