#include "capture/encoder_front_end.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include <x264.h>

#include "capture/capture_process_state.h"
#include "capture/converted_frame.h"
#include "capture/encode_size.h"
#include "capture/mirroring_run.h"
#include "capture/picture_converter.h"
#include "platform/time_of_day.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

EncoderFrontEndState& State() { return CaptureProcess().encoder; }

std::atomic<HardwareEncoderMaker> g_hardwareEncoderMaker{nullptr};

// A picture whose units take no more than this added next to nothing to the one before:
// the encoder has refined the screen as far as its quantiser floor lets it.
constexpr uint32_t kSettledPictureBytes = 256;


int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Copies one NAL unit into a packet of its own; false when the NAL queue is stopped.
bool SendNal(const NalUnit& unit, const DataPacket& frame) {
  EncoderFrontEndState& s = State();
  DataPacket* packet = nullptr;
  s.nalQueue->BeginWrite(&packet);
  if (!packet) {
    CASTORA_TRACE_IF(g_trace.encode, "Encode264Stream nal frame will lost!!\n");
    return false;
  }
  if (!packet->Reserve(unit.size)) {
    s.nalQueue->CancelWrite();
    return true;
  }
  std::memcpy(packet->data, unit.data, unit.size);
  packet->length = unit.size;
  packet->timestamp = frame.timestamp;
  packet->captureStartTod = frame.captureStartTod;
  packet->captureEndTod = frame.captureEndTod;
  packet->encodeEndTod = TimeOfDayMs();
  s.nalQueue->CommitWrite();
  s.nalPackets.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// A frame of another size than the run's source (the display changed under the
// back end) is not converted: nothing is read or written outside the pictures.
bool FrameFitsSource(const DataPacket& frame) {
  const EncoderFrontEndState& s = State();
  return frame.data && frame.param1 == s.sourceWidth && frame.param2 == s.sourceHeight &&
         frame.length >= static_cast<uint32_t>(s.sourceWidth) * static_cast<uint32_t>(s.sourceHeight) * 4u;
}

// The encoder's picture of a frame: the one converted where the frame was captured, or
// the raw frame converted here; null for a frame that is neither of this run's sizes.
const I420Picture* PictureOf(const DataPacket& frame) {
  EncoderFrontEndState& s = State();
  if (HoldsConvertedFrame(frame, s.encodeWidth, s.encodeHeight)) {
    s.captured = ConvertedFramePicture(frame);
    return &s.captured;
  }
  if (FrameFitsSource(frame) && s.converter.Convert(frame.data, s.input)) return &s.input;
  return nullptr;
}

// Sends the units the encoder gave for one frame; the number sent.
uint32_t SendUnits(NalUnit unit, const DataPacket& frame) {
  uint32_t units = 0;
  while (unit.size > 0) {
    if (!SendNal(unit, frame)) break;
    ++units;
    unit = E2S_NextNal();
    if (unit.size > 0) CASTORA_TRACE_IF(g_trace.encode, "has more encoder data\n");
  }
  return units;
}

// The link's bitrate, when it changed, reaches the encoder before its next picture.
void ApplyLinkBitrate() {
  EncoderFrontEndState& s = State();
  const int wanted = s.linkBitrate.load();
  const int target = wanted > 0 ? wanted : s.bitrate;
  if (target == s.appliedBitrate || !s.encoder) return;
  if (s.encoder->SetBitrate(target)) {
    CASTORA_TRACE_IF(g_trace.encode, "Encode264Stream bitrate %d\n", target);
  }
  s.appliedBitrate = target;
}

// A frame with a picture: encoded, its units sent. Whether the picture was encoded.
bool EncodePicture(const DataPacket& frame, EncodeStageObserver observer, int64_t start) {
  EncoderFrontEndState& s = State();
  if (!s.encoder || (s.picture = PictureOf(frame)) == nullptr) return false;
  const int64_t converted = observer ? MonotonicNs() : 0;
  s.encoder->ApplyKeyFrameRequest(s.forceKeyFrame.exchange(0) != 0);
  s.encoder->NoteFrameTimes(FrameTimes{frame.timestamp, frame.captureStartTod, frame.captureEndTod});
  const uint32_t units = SendUnits(E2S_EncodeFrame(), frame);
  const uint32_t bytes = s.encoder->LastPictureBytes();
  s.pictureSettled = bytes > 0 && bytes <= kSettledPictureBytes ? 1 : 0;
  s.repeatsAccepted = s.encoder->CanRepeat() ? 1 : 0;
  if (observer) {
    observer(s.observerContext.load(), EncodeStageTimes{&frame, converted - start, MonotonicNs() - converted, units});
  }
  return true;
}

// A frame without a picture: the encoder repeats its last one. A keyframe due, or a
// repeat of a picture that was passed over, needs a whole picture from the capture
// thread; until it comes the receiver's stream goes on with repeats.
void EncodeRepeat(const DataPacket& frame) {
  EncoderFrontEndState& s = State();
  if (!s.encoder) return;
  const bool sameAsEncoded = static_cast<uint32_t>(frame.param2) == s.picturesEncoded;
  if (s.forceKeyFrame.load() != 0 || !sameAsEncoded) s.fullFrameWanted = 1;
  if (SendUnits(s.encoder->EncodeRepeat(), frame) > 0) s.repeatsSent.fetch_add(1, std::memory_order_relaxed);
}

void Encode264StreamThreadFunc() {
  EncoderFrontEndState& s = State();
  E2S_PrepareConversion();
  s.picturesTaken = 0;
  s.picturesEncoded = 0;
  s.appliedBitrate = s.bitrate;
  s.repeatsAccepted = 0;
  s.pictureSettled = 0;
  s.fullFrameWanted = 0;
  CASTORA_TRACE_IF(g_trace.encode, "Encode264Stream run E2S_Encode264StreamThreadFunc\n");
  while (s.running.load()) {
    if (s.frameQueue->IsStopped()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      s.frameQueue->CancelRead();
      continue;
    }
    DataPacket* frame = nullptr;
    s.frameQueue->BeginRead(&frame);
    if (!frame) continue;
    s.framesTaken.fetch_add(1, std::memory_order_relaxed);
    const bool repeat = IsRepeatFrame(*frame);
    if (!repeat) ++s.picturesTaken;
    if (!s.everyFrameEncoded.load(std::memory_order_relaxed) && s.frameQueue->FilledCount() > 0) {
      // A newer frame waits: this one is stale, the newest picture wins.
      s.framesDropped.fetch_add(1, std::memory_order_relaxed);
      s.frameQueue->EndRead();
      continue;
    }
    ApplyLinkBitrate();
    const EncodeStageObserver observer = s.observer.load(std::memory_order_relaxed);
    const int64_t start = observer ? MonotonicNs() : 0;
    if (repeat) {
      EncodeRepeat(*frame);
    } else if (EncodePicture(*frame, observer, start)) {
      s.picturesEncoded = s.picturesTaken;
    }
    s.frameQueue->EndRead();
  }
  s.repeatsAccepted = 0;
  E2S_CloseEncoder();
  CASTORA_TRACE_IF(g_trace.encode, "Encode264Stream Exit from E2S_Encode264StreamThreadFun\n");
}

}  // namespace

ScreenSize E2S_PreInit_Encode264Stream(int screenWidth, int screenHeight, int frameRate, int bitrate,
                                       int resolutionCode) {
  EncoderFrontEndState& s = State();
  s.forceKeyFrame = 1;  // the first picture of a run is an IDR picture
  s.linkBitrate = 0;    // the run starts at its own rate until the link says otherwise
  TraceF("reqres:%d\n", resolutionCode);
  const ScreenSize size = EncodeSizeFor(screenWidth, screenHeight, resolutionCode);
  TraceF("E2S_PreInit_Encode264Stream:%d,%d,%d,%d(frame:%d)\n", size.width, size.height, screenWidth, screenHeight,
         frameRate);
  E2S_OpenEncoder(size.width, size.height, screenWidth, screenHeight, frameRate, bitrate);
  return size;
}

void E2S_BindQueues(DataPacketQueue* frameQueue, DataPacketQueue* nalQueue) {
  State().frameQueue = frameQueue;
  State().nalQueue = nalQueue;
}

void E2S_Start_Encode264Stream() {
  EncoderFrontEndState& s = State();
  if (s.thread.joinable() || !s.frameQueue || !s.nalQueue) return;
  s.framesTaken = 0;
  s.nalPackets = 0;
  s.framesDropped = 0;
  s.repeatsSent = 0;
  s.running = 1;
  s.thread = std::thread(Encode264StreamThreadFunc);
}

void E2S_Stop_Encode264Stream() {
  EncoderFrontEndState& s = State();
  s.running = 0;
  if (s.frameQueue) s.frameQueue->Stop();
  if (s.nalQueue) s.nalQueue->Stop();
  if (s.thread.joinable()) {
    s.thread.join();
  } else {
    E2S_CloseEncoder();  // opened, but the thread never ran
  }
}

void E2S_OpenEncoder(int encodeWidth, int encodeHeight, int sourceWidth, int sourceHeight, int frameRate,
                     int bitrate) {
  EncoderFrontEndState& s = State();
  E2S_CloseEncoder();
  s.encodeWidth = encodeWidth;
  s.encodeHeight = encodeHeight;
  s.sourceWidth = sourceWidth;
  s.sourceHeight = sourceHeight;
  s.frameRate = frameRate;
  s.bitrate = bitrate;
  int kind = g_settings.encoderKind.load();
  if (kind == kEncoderHwMft) {
    s.encoder = g_hardwareEncoderMaker ? g_hardwareEncoderMaker() : MakeHardwareEncoder();
    if (!s.encoder || encodeWidth <= 0 || encodeHeight <= 0 ||
        !s.encoder->Open(encodeWidth, encodeHeight, frameRate, bitrate)) {
      TraceWrite("HWMFT encoder is not available on this system, x264 is used\n");
      kind = kEncoderX264;
    }
  }
  s.activeKind = kind;
  if (kind == kEncoderOpenH264) {
    s.encoder = MakeOpenH264Encoder();
  } else if (kind == kEncoderX264) {
    s.encoder = MakeX264Encoder();
  }
  if (kind != kEncoderHwMft &&
      (encodeWidth <= 0 || encodeHeight <= 0 || !s.encoder->Open(encodeWidth, encodeHeight, frameRate, bitrate))) {
    s.encoder.reset();
  }
}

namespace {

// The run's encoder has failed for good: x264 takes over for the rest of the run, on the
// same NAL queue (its first picture is an IDR picture). False when x264 cannot open.
bool FallBackToX264() {
  EncoderFrontEndState& s = State();
  TraceWrite("The hardware encoder failed, x264 is used for the rest of the run\n");
  s.encoder->Close();
  s.encoder = MakeX264Encoder();
  s.activeKind = kEncoderX264;
  if (!s.encoder->Open(s.encodeWidth, s.encodeHeight, s.frameRate, s.bitrate)) {
    s.encoder.reset();
    return false;
  }
  s.encoder->StartStream(s.nalQueue);
  // x264 opened at the run's rate: the link's, when lower, holds from its first picture.
  s.appliedBitrate = s.bitrate;
  ApplyLinkBitrate();
  return true;
}

}  // namespace

bool E2S_PrepareConversion() {
  EncoderFrontEndState& s = State();
  if (!s.encoder) return false;
  if (x264_picture_alloc(&s.inputPicture, X264_CSP_I420, s.sourceWidth, s.sourceHeight) != 0) return false;
  s.inputAllocated = true;
  for (int k = 0; k < 3; ++k) {
    s.input.planes[k] = s.inputPicture.img.plane[k];
    s.input.strides[k] = s.inputPicture.img.i_stride[k];
  }
  s.input.width = s.encodeWidth;
  s.input.height = s.encodeHeight;
  s.converter.SetScaledConversion(s.scaledConversion.load());
  if (!s.converter.Prepare(s.sourceWidth, s.sourceHeight, s.encodeWidth, s.encodeHeight)) return false;
  s.encoder->StartStream(s.nalQueue);
  return true;
}

NalUnit E2S_EncodeFrame() {
  EncoderFrontEndState& s = State();
  if (!s.encoder || !s.picture) return NalUnit{};
  const NalUnit unit = s.encoder->Encode(*s.picture);
  if (s.encoder->Usable()) return unit;
  // The picture the failed encoder could not take is the first of x264's.
  return FallBackToX264() ? s.encoder->Encode(*s.picture) : NalUnit{};
}

NalUnit E2S_NextNal() {
  EncoderFrontEndState& s = State();
  return s.encoder ? s.encoder->NextNal() : NalUnit{};
}

void E2S_CloseEncoder() {
  EncoderFrontEndState& s = State();
  s.converter.Release();
  if (s.inputAllocated) x264_picture_clean(&s.inputPicture);
  s.inputAllocated = false;
  s.input = I420Picture{};
  s.picture = &s.input;
  if (s.encoder) s.encoder->Close();
  s.encoder.reset();
}

bool E2S_HasEncoder() { return State().encoder != nullptr; }
int E2S_ActiveEncoderKind() { return State().activeKind.load(); }
uint64_t E2S_FramesTaken() { return State().framesTaken.load(); }
uint64_t E2S_NalPacketsCommitted() { return State().nalPackets.load(); }

void E2S_SetScaledConversion(ScaledConversion choice) { State().scaledConversion = choice; }
ScaledConversion E2S_ScaledConversion() { return State().scaledConversion.load(); }

void E2S_SetStageObserver(EncodeStageObserver observer, void* context) {
  State().observerContext = context;
  State().observer = observer;
}

void E2S_RequestKeyFrame() { State().forceKeyFrame = 1; }
void E2S_SetHardwareEncoderMaker(HardwareEncoderMaker maker) { g_hardwareEncoderMaker = maker; }
void E2S_SetEveryFrameEncoded(bool on) { State().everyFrameEncoded = on ? 1 : 0; }

uint64_t E2S_FramesDropped() { return State().framesDropped.load(); }
uint64_t E2S_RepeatsSent() { return State().repeatsSent.load(); }
void E2S_SetLinkBitrate(int bitsPerSecond) { State().linkBitrate = bitsPerSecond; }
int E2S_LinkBitrate() { return State().linkBitrate.load(); }

VideoRateHook& E2S_LinkRateHook() {
  class EncoderRateHook : public VideoRateHook {
   public:
    void SetVideoBitrate(int bitsPerSecond) override { E2S_SetLinkBitrate(bitsPerSecond); }
  };
  static EncoderRateHook hook;
  return hook;
}
bool E2S_RepeatsAccepted() { return State().repeatsAccepted.load() != 0; }
bool E2S_PictureSettled() { return State().pictureSettled.load() != 0; }
void E2S_RequestFullFrame() { State().fullFrameWanted = 1; }
bool E2S_TakeFullFrameRequest() {
  EncoderFrontEndState& s = State();
  return s.fullFrameWanted.exchange(0) != 0 || s.forceKeyFrame.load() != 0;
}

}  // namespace castora
