#pragma once
// The hardware H.264 encoder (kind 3): the first hardware encoder transform Media
// Foundation offers, driven in its asynchronous mode. The encoder thread hands over one
// picture at a time and waits until the transform has taken it; the transform's events
// arrive on a Media Foundation worker thread in Invoke, which feeds the input and writes
// each output sample as one packet into the NAL queue itself.
#include "capture/win/mf/async_callback.h"
// After mfapi.h (in async_callback.h).
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "capture/video_encoder.h"
#include "session/data_packet_queue.h"

namespace castora {

// How long the encoder thread waits for the transform to take a picture, and the closing
// thread for the transform to drain. Events normally come within a frame; the limits only
// end the waits on a transform that has stopped sending them.
struct HwMftWaitLimits {
  DWORD inputTakenMs = 2000;
  DWORD drainCompleteMs = 2000;
};

class hwMFT final : public CAsyncCallback {
 public:
  explicit hwMFT(HwMftWaitLimits limits);

  // Starts Media Foundation, activates the first hardware encoder and sets it up; false
  // when there is none or it refuses the run's formats (nothing is left running then).
  bool Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate);
  // Encoder thread, before the first picture.
  void StartStream(DataPacketQueue* nalQueue);
  // Encoder thread: hands the picture over and returns once the transform has taken it,
  // the encoder has failed, or the wait limit has passed (the picture is then withdrawn).
  // The packets of the picture carry its frame's times.
  void Encode(const I420Picture& input, const FrameTimes& times);
  // Encoder thread: the next picture handed over becomes an IDR picture.
  void ForceKeyFrame();
  // Any thread: the encoder's target bitrate from now on (bits per second).
  void SetBitrate(uint32_t bitrate);
  // Encoder thread: drains (unless the encoder has failed), shuts the transform down and
  // stops Media Foundation. The caller drops its reference afterwards.
  void Close();

  bool EventLoopEnded();
  // True once the transform sent a failure or refused a picture it had asked for: it
  // takes no more pictures and must be replaced.
  bool Failed();
  // Output samples written into the NAL queue since the stream start.
  uint64_t PacketsWritten();
  uint32_t InputStreamId() const { return inputStreamId_; }
  uint32_t OutputStreamId() const { return outputStreamId_; }

  STDMETHODIMP Invoke(IMFAsyncResult* result) override;

 private:
  ~hwMFT() override = default;

  void SetUpCodec();
  // Sets one integer property of the codec interface; false when the encoder refuses it.
  bool SetCodecValue(const GUID& property, uint32_t value);
  IMFMediaType* MakeInputType() const;
  IMFMediaType* MakeOutputType() const;
  void OnNeedInput(IMFTransform* transform);
  void OnHaveOutput(IMFTransform* transform);
  void OnDrainComplete(IMFTransform* transform);
  void WriteSample(IMFSample* sample);
  IMFSample* MakeInputSample(const I420Picture& input, const FrameTimes& times);
  FrameTimes TimesOfSample(UINT64 sampleTime) const;
  void EndEventLoop();
  void ReleaseTransform();

  // Set by Open on the opening thread, read-only afterwards.
  const HwMftWaitLimits limits_;
  uint32_t inputStreamId_ = 0;
  uint32_t outputStreamId_ = 0;
  uint32_t frameRate_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t bitrate_ = 0;
  UINT64 sampleDuration_ = 0;  // 100-ns units
  bool mediaFoundationStarted_ = false;
  bool mtaHeld_ = false;
  CO_MTA_USAGE_COOKIE mtaCookie_{};

  // The transform, its activation object and its event generator: set by Open, released
  // by Close under handshakeMutex_; Invoke takes its own references under that lock.
  IMFActivate* activate_ = nullptr;
  IMFTransform* transform_ = nullptr;
  IMFMediaEventGenerator* events_ = nullptr;
  // The codec interface (null when the transform has none); its calls are the
  // transform's own to serialise.
  ICodecAPI* codec_ = nullptr;

  // The hand-over between the encoder thread and Invoke (the three auto-reset signals:
  // a waiter clears the signal it consumed), the event loop's end and the closed state.
  std::mutex handshakeMutex_;
  std::condition_variable handshake_;
  const I420Picture* input_ = nullptr;  // set only during one Encode
  FrameTimes inputTimes_;
  bool forceKeyFrame_ = false;
  bool failed_ = false;
  bool inputReady_ = false;
  bool inputTaken_ = false;
  bool drainComplete_ = false;
  bool loopEnded_ = false;
  bool streaming_ = false;

  // The output side: only Invoke writes packets; the binding changes under outputMutex_.
  std::mutex outputMutex_;
  DataPacketQueue* nalQueue_ = nullptr;
  std::atomic<uint64_t> packetsWritten_{0};
  // Only Invoke (one event at a time) touches the sample clock and the frame times of the
  // samples in flight (the transform's sample time is its own clock; the packets carry
  // the run's video clock and capture times of the picture's frame).
  UINT64 nextSampleTime_ = 0;
  struct SampleTimes {
    UINT64 sampleTime = 0;
    FrameTimes frame;
  };
  static constexpr size_t kSamplesInFlight = 16;
  std::array<SampleTimes, kSamplesInFlight> inFlight_{};
  size_t inFlightNext_ = 0;
};

// The process-wide encoder of kind 3: a new open deletes a previous object.
bool hwMFT_InithwMFTEncoder(int encodeWidth, int encodeHeight, int frameRate, int bitrate);
void hwMFT_StartStream(DataPacketQueue* nalQueue);
void hwMFT_EncodeFrame(const I420Picture& input, const FrameTimes& times);
void hwMFT_ForceKeyFrame();
void hwMFT_SetBitrate(int bitrate);
void hwMFT_CloseEncoder();
// True when the open encoder's event loop has ended (an event with a failure status).
bool hwMFT_EventLoopEnded();
// True when the open encoder has failed (see hwMFT::Failed).
bool hwMFT_Failed();
uint64_t hwMFT_PacketsWritten();
void hwMFT_SetWaitLimits(HwMftWaitLimits limits);

}  // namespace castora
