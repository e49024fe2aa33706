#include "capture/mirroring_run.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "audio/audio_capture.h"
#include "audio/mp3_encoder.h"
#include "capture/capture_loop.h"
#include "capture/capture_process_state.h"
#include "capture/encode_size.h"
#include "capture/encoder_front_end.h"
#include "capture/keep_awake.h"
#include "platform/trace.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

constexpr uint32_t kPcmPackets = 8;
constexpr uint32_t kMp3Packets = 8;
constexpr uint32_t kFramePackets = 4;
constexpr uint32_t kNalPackets = 4;

enum VideoPath : int { kPathUnknown = 0, kPathHardware = 1, kPathSoftware = 2 };

// The queues' owner changes them on the thread that starts and ends runs; the Info
// dialog reads their fill from the user-interface thread under the same lock.
void ReplaceVideoQueues(MirroringRunState& run, std::unique_ptr<DataPacketQueue> frames,
                        std::unique_ptr<DataPacketQueue> nals) {
  std::lock_guard<std::mutex> lock(run.videoQueuesMutex);
  run.frames = std::move(frames);
  run.nals = std::move(nals);
}

MirroringRunState& Run() { return CaptureProcess().run; }

}  // namespace

ScreenSize MDS_Initialize_Transmitting(bool captureAudio, int frameRate, int bitrate, int resolutionCode) {
  MirroringRunState& run = Run();
  TraceF("MDS_Initialize_Transmitting(frame:%d,bitrate:%d,resolution:%d)\n", frameRate, bitrate, resolutionCode);
  if (run.running) MDS_Stop_Transmitting();  // a run is always stopped before the next starts
  run.pcm = std::make_unique<DataPacketQueue>(kPcmPackets);
  run.mp3 = std::make_unique<DataPacketQueue>(kMp3Packets);
  ReplaceVideoQueues(run, std::make_unique<DataPacketQueue>(kFramePackets), std::make_unique<DataPacketQueue>(kNalPackets));
  run.mp3View = run.mp3.get();
  run.nalView = run.nals.get();

  AR_Initialize();
  Pcm2Mp3_Initialize();

  const uint32_t rate = frameRate > 0 ? static_cast<uint32_t>(frameRate) : 0;
  const ScreenSize screen = SD_PreInit_SampleDesktop(rate);

  // The generic path runs: the screen is captured, converted and encoded on the
  // processor, or on the GPU's encoder where the hardware transform is chosen.
  const ScreenSize encodeSize =
      E2S_PreInit_Encode264Stream(screen.width, screen.height, frameRate, bitrate, resolutionCode);
  // The capture thread converts each frame while the picture is in the back end's
  // memory, which saves copying the screen into the frame packet; with two threads the
  // conversion also runs beside the encoding of the previous frame.
  if (E2S_HasEncoder()) SD_ConvertFramesTo(encodeSize, E2S_ScaledConversion());

  AR_BindPcmQueue(run.pcm.get());
  Pcm2Mp3_BindQueues(run.pcm.get(), run.mp3.get());
  SD_BindFrameQueue(run.frames.get());
  E2S_BindQueues(run.frames.get(), run.nals.get());

  Pcm2Mp3_Start();
  AR_Start(captureAudio);
  E2S_Start_Encode264Stream();
  SD_Start_SampleDesktop();
  run.running = true;

  KeepSystemAwakeAndRaisePriority();
  return screen;
}

void MDS_Stop_Transmitting() {
  MirroringRunState& run = Run();
  TraceWrite("MDS_Stop_Transmitting\n");
  AR_Stop();
  Pcm2Mp3_Stop();
  E2S_Stop_Encode264Stream();
  SD_Stop_SampleDesktop();
  AR_Release();
  Pcm2Mp3_Release();
  SD_ReleaseRun();
  run.running = false;
}

void MDS_Release_Queues() {
  MirroringRunState& run = Run();
  if (run.running) MDS_Stop_Transmitting();  // never delete a queue a thread still uses
  run.mp3View = nullptr;
  run.nalView = nullptr;
  SD_BindFrameQueue(nullptr);
  E2S_BindQueues(nullptr, nullptr);
  AR_BindPcmQueue(nullptr);
  Pcm2Mp3_BindQueues(nullptr, nullptr);
  run.pcm.reset();
  run.mp3.reset();
  ReplaceVideoQueues(run, nullptr, nullptr);
}

DataPacketQueue* MDS_Mp3Queue() { return Run().mp3View.load(); }
DataPacketQueue* MDS_NalQueue() { return Run().nalView.load(); }
int MDS_VideoPathIndicator() {
  const int encoder = MDS_EncoderInUse();
  if (encoder < 0) return kPathUnknown;
  return encoder == kEncoderHwMft ? kPathHardware : kPathSoftware;
}

int MDS_EncoderInUse() {
  if (!Run().running || !E2S_HasEncoder()) return -1;
  return E2S_ActiveEncoderKind();
}

int MDS_QueuedFrames() {
  MirroringRunState& run = Run();
  std::lock_guard<std::mutex> lock(run.videoQueuesMutex);
  int waiting = 0;
  if (run.frames) waiting += run.frames->FilledCount();
  if (run.nals) waiting += run.nals->FilledCount();
  return waiting;
}

}  // namespace castora
