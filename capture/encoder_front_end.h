#pragma once
// The video encoder of a mirroring run: the encode size, the encoder thread that turns
// raw frames into NAL packets, the encoder dispatch by kind and the keyframe request.
#include <cstdint>

#include "capture/picture_converter.h"
#include "capture/screen_rect.h"
#include "capture/video_encoder.h"
#include "session/data_packet_queue.h"
#include "session/session_seams.h"

namespace castora {

// Chooses the encode size (sets the force-keyframe flag first) and opens the encoder.
ScreenSize E2S_PreInit_Encode264Stream(int screenWidth, int screenHeight, int frameRate, int bitrate,
                                       int resolutionCode);
// The frame queue the thread reads and the NAL queue it writes.
void E2S_BindQueues(DataPacketQueue* frameQueue, DataPacketQueue* nalQueue);
void E2S_Start_Encode264Stream();
void E2S_Stop_Encode264Stream();

// How the encoder thread converts scaled sizes (the own cubic scaler unless told
// otherwise); taken at the next start of the thread.
void E2S_SetScaledConversion(ScaledConversion choice);
ScaledConversion E2S_ScaledConversion();

// Encoder dispatch over the active encoder kind.
void E2S_OpenEncoder(int encodeWidth, int encodeHeight, int sourceWidth, int sourceHeight, int frameRate,
                     int bitrate);
bool E2S_PrepareConversion();
NalUnit E2S_EncodeFrame();
NalUnit E2S_NextNal();
void E2S_CloseEncoder();

// Where the next open takes the hardware encoder (kind 3) from; null: this system's
// (a test's scripted encoder otherwise).
using HardwareEncoderMaker = std::unique_ptr<VideoEncoder> (*)();
void E2S_SetHardwareEncoderMaker(HardwareEncoderMaker maker);

// Every frame queued is encoded, however far behind the encoder thread is, as tests of the
// encoders themselves need; by default a frame is passed over when a newer one waits.
void E2S_SetEveryFrameEncoded(bool on);

// True when the run's encoder is open.
bool E2S_HasEncoder();
// The encoder kind the run uses (the configured one, or x264 in place of an encoder
// this system does not have).
int E2S_ActiveEncoderKind();
// The encoder thread takes raw frames of the source size and frames already converted to
// the encode size (converted_frame.h); others are released unencoded.
// Frames taken from the frame queue and NAL packets committed in this run.
uint64_t E2S_FramesTaken();
uint64_t E2S_NalPacketsCommitted();
// Frames passed over because a newer one waited, and repeated pictures sent, in this run.
uint64_t E2S_FramesDropped();
uint64_t E2S_RepeatsSent();

// The bitrate the link carries (bit/s; 0: the run's own), applied before the next
// picture; never above the run's.
void E2S_SetLinkBitrate(int bitsPerSecond);
int E2S_LinkBitrate();
// The session's way to it.
VideoRateHook& E2S_LinkRateHook();

// What the capture thread asks of the encoder thread: whether a frame without a picture
// is repeated; whether the last picture encoded left nothing to refine; and (taken
// once) whether the next frame must carry a whole picture.
bool E2S_RepeatsAccepted();
bool E2S_PictureSettled();
bool E2S_TakeFullFrameRequest();
void E2S_RequestFullFrame();

// Per-frame stage times of the encoder thread, reported after the frame's last NAL
// packet was committed (for the pipeline benchmark; no observer by default).
struct EncodeStageTimes {
  const DataPacket* frame;
  int64_t convertNs;
  int64_t encodeNs;  // encoding and copying the units into their packets
  uint32_t nalUnits;
};
using EncodeStageObserver = void (*)(void* context, const EncodeStageTimes& times);
void E2S_SetStageObserver(EncodeStageObserver observer, void* context);

}  // namespace castora
