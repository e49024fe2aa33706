#pragma once
// The MP3 stage of a mirroring run: a thread that takes float PCM packets from the PCM
// queue, encodes them as 128 kbit/s joint-stereo MPEG-1 Layer III at 44,100 Hz and puts
// one whole MP3 frame per packet into the MP3 queue.
//
// Order of use within a run: Pcm2Mp3_Initialize, Pcm2Mp3_BindQueues, Pcm2Mp3_Start ...
// Pcm2Mp3_Stop, Pcm2Mp3_Release. The queues belong to the run's owner.
#include <cstdint>

#include "session/data_packet_queue.h"

namespace castora {

// Creates the scratch output packet and clears both queue bindings.
void Pcm2Mp3_Initialize();
// Binds the PCM queue (input) and the MP3 queue (output) of the run.
void Pcm2Mp3_BindQueues(DataPacketQueue* pcmIn, DataPacketQueue* mp3Out);
// Sets the running flag and starts EncodePcm2Mp3ThreadFunc.
void Pcm2Mp3_Start();
// Clears the running flag, stops both bound queues and waits for the thread.
void Pcm2Mp3_Stop();
// Deletes the scratch packet (after Pcm2Mp3_Stop).
void Pcm2Mp3_Release();

// Opens a new encoder for the given input rate and makes it the current one (the previous
// one is closed). False when the encoder cannot be created; the run then has no encoder
// and every PCM packet is consumed without output.
bool Pcm2Mp3_OpenEncoder(uint32_t inputSampleRate);

// The encoder thread's body; started by Pcm2Mp3_Start.
void EncodePcm2Mp3ThreadFunc();

// Diagnostics: how many encoders the current (or last) run has opened, the initial one
// included. A stream at one rate other than 44,100 Hz gives 2.
int Pcm2Mp3_EncoderOpenCount();

}  // namespace castora
