#pragma once
// The capture side's process-wide values, in one place: the capture thread's, the encoder
// thread's and the mirroring run's. The main dialog's thread prepares, starts, stops and
// releases a run; the comments say which thread writes each value while one runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <x264.h>

#include "capture/capture_backend.h"
#include "capture/capture_loop.h"
#include "capture/capture_platform.h"
#include "capture/converted_frame.h"
#include "capture/encoder_front_end.h"
#include "capture/picture_converter.h"
#include "capture/screen_rect.h"
#include "capture/video_encoder.h"
#include "platform/perf_clock.h"
#include "session/data_packet_queue.h"
#include "shell/settings_values.h"

namespace castora {

// The capture loop (SD_*).
struct CaptureLoopState {
  // Main thread: SD_Start / SD_Stop; read by the capture thread.
  std::atomic<uint8_t> running{0};
  std::thread thread;
  // Main thread before the capture thread starts (SD_PreInit_SampleDesktop,
  // SD_BindFrameQueue, SD_ConvertFramesTo); the capture thread only reads them.
  std::shared_ptr<CapturePlatform> platform;
  ScreenRect rect;
  std::atomic<int> screenIndex{0};
  uint32_t frameRate = 0;
  int extendedScreen = 0;
  DataPacketQueue* frameQueue = nullptr;
  std::unique_ptr<PerfClock> videoClock;
  std::unique_ptr<ScreenList> screenList;
  ScreenSize convertTo{0, 0};  // 0 x 0: frames go raw
  ScaledConversion scaledConversion = ScaledConversion::kOwnCubic;
  // The capture thread only.
  std::atomic<int> activeBackend{static_cast<int>(ActiveCaptureBackend::kNone)};
  std::unique_ptr<CaptureBackend> backend;
  CaptureSideConversion conversion;
  bool converting = false;
  bool fastRefusedForNow = false;  // the fallback captures; the fast back end is retried
  uint32_t picturesCommitted = 0;  // frames with a picture put into the frame queue
  uint32_t unchangedTicks = 0;     // ticks since the screen last changed
  // Any thread: the pointer switch (settings menu) and the display-change filter.
  std::atomic<int> drawCursor{0};
  std::atomic<int> stableCounter{0};
};

// The encoder front end (E2S_*).
struct EncoderFrontEndState {
  // Main thread while a run is prepared (E2S_PreInit_Encode264Stream, E2S_OpenEncoder,
  // E2S_BindQueues); the encoder thread reads them.
  int encodeWidth = 0;
  int encodeHeight = 0;
  int sourceWidth = 0;
  int sourceHeight = 0;
  int frameRate = 0;
  int bitrate = 0;
  std::atomic<int> activeKind{kEncoderX264};
  std::unique_ptr<VideoEncoder> encoder;  // null: the run has no encoder
  DataPacketQueue* frameQueue = nullptr;
  DataPacketQueue* nalQueue = nullptr;
  std::atomic<uint8_t> running{0};
  std::thread thread;
  // The encoder thread (allocated by E2S_PrepareConversion at its start).
  x264_picture_t inputPicture{};
  bool inputAllocated = false;
  I420Picture input;
  I420Picture captured;                 // a frame converted where it was captured
  const I420Picture* picture = &input;  // what the next encode reads
  PictureConverter converter;
  std::atomic<uint64_t> framesTaken{0};
  std::atomic<uint64_t> nalPackets{0};
  std::atomic<uint64_t> framesDropped{0};  // older frames passed over for a newer one
  std::atomic<uint8_t> everyFrameEncoded{0};  // pass over none (tests of the encoders themselves)
  std::atomic<uint64_t> repeatsSent{0};
  uint32_t picturesTaken = 0;   // frames with a picture taken from the queue, encoded or not
  uint32_t picturesEncoded = 0; // picturesTaken when the last one was encoded
  int appliedBitrate = 0;
  // Encoder thread, read by the capture thread: repeats are possible, and the last
  // picture encoded took so few bits that encoding the same screen again adds nothing.
  std::atomic<uint8_t> repeatsAccepted{0};
  std::atomic<uint8_t> pictureSettled{0};
  // Any thread: the encoder thread asks the capture thread for a whole picture (its
  // last one was passed over, or a keyframe is due); the link's bitrate (0: the run's).
  std::atomic<uint8_t> fullFrameWanted{0};
  std::atomic<int> linkBitrate{0};
  // Any thread: the scaler choice, the receiver's keyframe request, a benchmark's observer.
  std::atomic<ScaledConversion> scaledConversion{ScaledConversion::kOwnCubic};
  std::atomic<uint8_t> forceKeyFrame{0};
  std::atomic<EncodeStageObserver> observer{nullptr};
  std::atomic<void*> observerContext{nullptr};
};

// The mirroring run (MDS_*): its four queues. Main thread; the session's sender reads
// the two views; the Info dialog reads the video queues' fill under videoQueuesMutex.
struct MirroringRunState {
  std::unique_ptr<DataPacketQueue> pcm;
  std::unique_ptr<DataPacketQueue> mp3;
  std::mutex videoQueuesMutex;  // guards the two pointers below against the Info dialog
  std::unique_ptr<DataPacketQueue> frames;
  std::unique_ptr<DataPacketQueue> nals;
  std::atomic<DataPacketQueue*> mp3View{nullptr};
  std::atomic<DataPacketQueue*> nalView{nullptr};
  std::atomic<bool> running{false};
};

struct CaptureProcessState {
  CaptureLoopState loop;
  EncoderFrontEndState encoder;
  MirroringRunState run;
};

CaptureProcessState& CaptureProcess();

// Ends a run that is still going (its threads stopped, its queues released) and puts
// every value back as at process start. For tests between cases.
void ResetCaptureProcessState();

}  // namespace castora
