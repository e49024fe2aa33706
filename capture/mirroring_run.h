#pragma once
// One mirroring run: the queues, the audio threads, the video encoder thread and the
// capture thread, started and stopped in a fixed order. Called by the main dialog.
#include "capture/screen_rect.h"
#include "session/data_packet_queue.h"

namespace castora {

// Creates the run's four queues (PCM 8, MP3 8, frame 4, NAL 4), prepares the capture,
// opens the encoder and starts the MP3, audio capture, encoder and capture threads.
// Returns the captured screen's size (not the encode size).
ScreenSize MDS_Initialize_Transmitting(bool captureAudio, int frameRate, int bitrate, int resolutionCode);

// Ends the run's threads (audio capture, MP3, encoder, capture); the queues survive.
void MDS_Stop_Transmitting();

// Deletes the four queues. Call after MDS_Stop_Transmitting and after the session no
// longer reads the MP3 and NAL queues.
void MDS_Release_Queues();

// The queues the session's sender drains (null outside a run).
DataPacketQueue* MDS_Mp3Queue();
DataPacketQueue* MDS_NalQueue();

// Asks the running encoder for an IDR picture at the next frame (receiver's request).
void E2S_RequestKeyFrame();

// True when no display change of the program's own is settling (display-change filter).
bool SD_GetStableStatus();

// What the run's video goes through: 0 unknown (no run or no encoder), 1 hardware (the
// GPU's encoder transform), 2 software (x264 or OpenH264), following the encoder in use
// (a hardware transform that failed for good is replaced by x264 during the run).
int MDS_VideoPathIndicator();
// The encoder kind in use (an EncoderKind), -1 outside a run or without an encoder.
int MDS_EncoderInUse();
// Frames of the run on their way: captured and waiting for the encoder, or encoded and
// waiting to be sent. 0 outside a run.
int MDS_QueuedFrames();

}  // namespace castora
