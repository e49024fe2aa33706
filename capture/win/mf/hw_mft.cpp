/*
 * Encodes pictures to H.264 through an asynchronous Media Foundation transform, kept in one
 * process-wide slot behind the hwMFT_ functions. Encode lends its picture through members guarded
 * by handshakeMutex_; an input event copies it into an NV12 sample, and an output event copies the
 * coded bytes into a packet of the NAL queue. An event is handled before the next is requested, so
 * the handlers run one at a time. The order is Open, StartStream, the Encode calls, then Close
 * before the last Release, because the destructor itself frees nothing.
 */
#include "capture/win/mf/hw_mft.h"

#include <codecapi.h>
#include <mferror.h>
#include <mfreadwrite.h>
#include <strmif.h>

#include <chrono>
#include <cstring>

#include "mf_h264_encoders.h"
#include "platform/time_of_day.h"
#include "platform/trace.h"
#include "shell/process_state.h"

namespace castora {
namespace {

constexpr UINT32 kProgressive = 2;        // MFVideoInterlace_Progressive
constexpr UINT32 kBaselineProfile = 66;   // eAVEncH264VProfile_Base
constexpr UINT32 kFormatChange = 0x100;   // MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE
// An IDR picture at least every five seconds of pictures (as the OpenH264 encoder): a
// receiver that lost a picture recovers even when its key-frame request is lost too.
constexpr uint32_t kKeyFrameIntervalSeconds = 5;
static_assert(kFormatChange == MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE);

// Clears the caller's pointer as well, so releasing the same variable twice does nothing the
// second time.
template <typename T>
void SafeRelease(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

void SetCodecFlag(ICodecAPI* codec, const GUID& property) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = VARIANT_TRUE;
  codec->SetValue(&property, &value);  // the encoder may not know the property
}

// The NV12 frame size of a picture: the luma plane, then interleaved chroma of half the
// height (odd sizes round the chroma up).
DWORD Nv12Bytes(uint32_t width, uint32_t height) {
  // For 5 by 3 the chroma has 2 rows of 6 bytes, so the frame takes 15 + 12 = 27 bytes; for 1920
  // by 1080 it takes 2073600 + 1036800 = 3110400.
  const DWORD chromaRows = (height + 1) / 2;
  const DWORD chromaRowBytes = ((width + 1) / 2) * 2;
  return width * height + chromaRows * chromaRowBytes;
}

}  // namespace

hwMFT::hwMFT(HwMftWaitLimits limits) : limits_(limits) {}

// A failing return leaves whatever was acquired so far in the members; the caller must then call
// Close, which releases exactly what is there.
bool hwMFT::Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) {
  if (encodeWidth <= 0 || encodeHeight <= 0 || frameRate <= 0) return false;
  // Activation creates the transform through COM: keep the process's multithreaded
  // apartment alive whatever the calling thread did.
  mtaHeld_ = SUCCEEDED(CoIncrementMTAUsage(&mtaCookie_));
  if (FAILED(MFStartup(kMediaFoundationVersion, MFSTARTUP_FULL))) return false;
  // Remembered so that MFShutdown is called once for this successful MFStartup, and not at all
  // after a failed one.
  mediaFoundationStarted_ = true;

  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  if (SUCCEEDED(EnumHardwareH264Encoders(&activates, &count)) && count > 0) {
    activate_ = activates[0];
    // The loop below releases every entry of the array, so the chosen one needs a reference of its
    // own.
    activate_->AddRef();
  }
  for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
  CoTaskMemFree(activates);
  if (!activate_) {
    TraceWrite("hwMFT: no hardware H.264 encoder\n");
    return false;
  }
  if (FAILED(activate_->ActivateObject(IID_IMFTransform, reinterpret_cast<void**>(&transform_)))) {
    TraceWrite("hwMFT: the hardware H.264 encoder cannot be activated\n");
    return false;
  }

  // An asynchronous transform answers nothing but its attribute store until it is
  // unlocked, so the unlock comes before any other question.
  IMFAttributes* attributes = nullptr;
  if (SUCCEEDED(transform_->GetAttributes(&attributes))) {
    attributes->SetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, 1);
    attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
    attributes->SetUINT32(MF_LOW_LATENCY, 1);
    attributes->Release();
  }
  DWORD inputId = 0;
  DWORD outputId = 0;
  if (SUCCEEDED(transform_->GetStreamIDs(1, &inputId, 1, &outputId))) {
    inputStreamId_ = inputId;
    outputStreamId_ = outputId;
  }
  frameRate_ = static_cast<uint32_t>(frameRate);
  width_ = static_cast<uint32_t>(encodeWidth);
  height_ = static_cast<uint32_t>(encodeHeight);
  bitrate_ = static_cast<uint32_t>(bitrate);
  // The duration is in 100-ns units: 30 pictures a second give 333333.
  MFFrameRateToAverageTimePerFrame(frameRate_, 1, &sampleDuration_);
  // Needs frameRate_, from which the key-frame distance is computed.
  SetUpCodec();

  // The output type is set before the input type, the order in which Media Foundation's H.264
  // encoders expect them. A type that could not be created is null and counts as a refusal.
  IMFMediaType* output = MakeOutputType();
  IMFMediaType* input = MakeInputType();
  // A transform that refuses the run's formats would never ask for a picture.
  const bool typesSet = output && input && SUCCEEDED(transform_->SetOutputType(outputStreamId_, output, 0)) &&
                        SUCCEEDED(transform_->SetInputType(inputStreamId_, input, 0));
  SafeRelease(output);
  SafeRelease(input);
  if (!typesSet) {
    TraceWrite("hwMFT: the encoder refuses the stream's formats\n");
    return false;
  }
  // The first BeginGetEvent starts the event loop. From here on Invoke may run on another thread,
  // so the stream ids, sizes and sample duration must be in place before it.
  if (FAILED(transform_->QueryInterface(IID_IMFMediaEventGenerator, reinterpret_cast<void**>(&events_))) ||
      FAILED(events_->BeginGetEvent(this, nullptr))) {
    TraceWrite("hwMFT: the encoder sends no events\n");
    return false;
  }
  return true;
}

// Everything set here is optional: an encoder without the codec interface still encodes, but then
// later bitrate changes and key-frame requests are refused by SetCodecValue.
void hwMFT::SetUpCodec() {
  if (FAILED(transform_->QueryInterface(IID_ICodecAPI, reinterpret_cast<void**>(&codec_)))) {
    codec_ = nullptr;
    return;
  }
  SetCodecFlag(codec_, CODECAPI_AVLowLatencyMode);
  SetCodecFlag(codec_, CODECAPI_AVEncCommonRealTime);
  SetCodecFlag(codec_, CODECAPI_AVEncCommonLowLatency);
  SetCodecFlag(codec_, CODECAPI_AVEncCommonRealTime);
  // The distance is counted in pictures: at 30 a second it is 30 * 5 = 150.
  if (!SetCodecValue(CODECAPI_AVEncMPVGOPSize, frameRate_ * kKeyFrameIntervalSeconds)) {
    CASTORA_TRACE_IF(g_trace.encode, "hwMFT: the encoder keeps its own group of pictures\n");
  }
}

bool hwMFT::SetCodecValue(const GUID& property, uint32_t value) {
  if (!codec_) return false;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UI4;
  v.ulVal = value;
  return SUCCEEDED(codec_->SetValue(&property, &v));
}

// Several requests before the next picture merge into one. The flag also outlasts a picture that
// was withdrawn after the wait limit, and then applies to the next one taken.
void hwMFT::ForceKeyFrame() {
  std::lock_guard<std::mutex> lock(handshakeMutex_);
  forceKeyFrame_ = true;  // asked of the transform with the next picture it takes
}

void hwMFT::SetBitrate(uint32_t bitrate) {
  // The lock keeps ReleaseTransform from taking codec_ away during the call; after that codec_ is
  // null and the change is refused.
  std::lock_guard<std::mutex> lock(handshakeMutex_);
  if (!SetCodecValue(CODECAPI_AVEncCommonMeanBitRate, bitrate)) {
    CASTORA_TRACE_IF(g_trace.encode, "hwMFT: the encoder refuses the bitrate %lu\n", static_cast<unsigned long>(bitrate));
    return;
  }
  bitrate_ = bitrate;
}

// The caller owns the returned type. Its frame rate and size must agree with those of
// MakeOutputType, as both describe the same stream.
IMFMediaType* hwMFT::MakeInputType() const {
  IMFMediaType* type = nullptr;
  if (FAILED(MFCreateMediaType(&type))) return nullptr;
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
  type->SetUINT32(MF_MT_INTERLACE_MODE, kProgressive);
  MFSetAttributeRatio(type, MF_MT_FRAME_RATE, frameRate_, 1);
  MFSetAttributeSize(type, MF_MT_FRAME_SIZE, width_, height_);
  return type;
}

IMFMediaType* hwMFT::MakeOutputType() const {
  IMFMediaType* type = nullptr;
  if (FAILED(MFCreateMediaType(&type))) return nullptr;
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  type->SetUINT32(MF_MT_AVG_BITRATE, bitrate_);
  MFSetAttributeRatio(type, MF_MT_FRAME_RATE, frameRate_, 1);
  MFSetAttributeSize(type, MF_MT_FRAME_SIZE, width_, height_);
  type->SetUINT32(MF_MT_INTERLACE_MODE, kProgressive);
  // The Baseline profile has no B pictures, so no picture has to wait for a later one to be coded.
  type->SetUINT32(MF_MT_MPEG2_PROFILE, kBaselineProfile);
  return type;
}

// The queue, the sample clock and the signals are reset before the start message, because an
// asynchronous transform may ask for its first picture as soon as it gets that message.
void hwMFT::StartStream(DataPacketQueue* nalQueue) {
  {
    std::lock_guard<std::mutex> lock(outputMutex_);
    nalQueue_ = nalQueue;
  }
  nextSampleTime_ = 0;
  inFlight_ = {};
  inFlightNext_ = 0;
  packetsWritten_ = 0;
  {
    std::lock_guard<std::mutex> lock(handshakeMutex_);
    inputReady_ = inputTaken_ = drainComplete_ = false;
    streaming_ = transform_ != nullptr;
  }
  if (transform_) transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_START_OF_STREAM, inputStreamId_);
}

// The picture is lent, not copied, here. OnNeedInput holds handshakeMutex_ while it reads the
// pixels, and the wait below cannot return without that lock, so even after a timeout nobody still
// reads the caller's planes.
void hwMFT::Encode(const I420Picture& input, const FrameTimes& times) {
  std::unique_lock<std::mutex> lock(handshakeMutex_);
  if (!streaming_ || loopEnded_ || failed_) return;
  // A signal left by an error event while no picture waited releases this one at once
  // (the picture is then dropped), as it would have released a waiting one.
  input_ = &input;
  inputTimes_ = times;
  inputReady_ = true;
  handshake_.notify_all();
  // A failure or the end of the event loop also ends the wait and counts as taken here; only the
  // time limit leads to the trace below.
  const bool taken = handshake_.wait_for(lock, std::chrono::milliseconds(limits_.inputTakenMs),
                                         [this] { return inputTaken_ || loopEnded_ || failed_; });
  // Withdrawn under the lock: a later input request never sees this picture.
  input_ = nullptr;
  inputReady_ = false;
  inputTaken_ = false;
  if (!taken) CASTORA_TRACE_IF(g_trace.encode, "hwMFT: the encoder took no input, the picture is dropped\n");
}

// Handles one event on a worker thread and then requests the next. That request comes last, which
// keeps two handlers from running at once and lets them use the sample clock and the frame times
// without a lock.
STDMETHODIMP hwMFT::Invoke(IMFAsyncResult* result) {
  IMFMediaEventGenerator* events = nullptr;
  IMFTransform* transform = nullptr;
  {
    // Close may release the members at any moment, so the rest of the call works on its own
    // references, taken under the same lock that ReleaseTransform uses to clear them.
    std::lock_guard<std::mutex> lock(handshakeMutex_);
    if (!events_ || !transform_) return S_OK;  // closed: the loop ends here
    events = events_;
    transform = transform_;
    events->AddRef();
    transform->AddRef();
  }
  IMFMediaEvent* event = nullptr;
  MediaEventType type = MEUnknown;
  HRESULT status = events->EndGetEvent(result, &event);
  if (SUCCEEDED(status)) {
    event->GetType(&type);
    // Fetching an event can succeed while the event itself reports a failure; both end the loop.
    if (FAILED(event->GetStatus(&status))) status = E_FAIL;
  }
  if (FAILED(status)) {
    CASTORA_TRACE_IF(g_trace.encode, "hwMFT: event %lu failed (0x%08lx), the encoder stops\n",
                     static_cast<unsigned long>(type), static_cast<unsigned long>(status));
    SafeRelease(event);
    // No further event is requested on this path. EndEventLoop takes handshakeMutex_ itself, so it
    // must be called without that lock held.
    EndEventLoop();
  } else {
    PROPVARIANT value;
    PropVariantInit(&value);
    switch (type) {
      case METransformNeedInput:
        OnNeedInput(transform);
        break;
      case METransformHaveOutput:
        OnHaveOutput(transform);
        break;
      case METransformDrainComplete:
        OnDrainComplete(transform);
        break;
      case MEError: {
        event->GetValue(&value);
        std::lock_guard<std::mutex> lock(handshakeMutex_);
        inputTaken_ = true;  // a waiting encoder thread goes on
        handshake_.notify_all();
        break;
      }
      default:
        event->GetValue(&value);
        break;
    }
    PropVariantClear(&value);
    SafeRelease(event);
    if (FAILED(events->BeginGetEvent(this, nullptr))) EndEventLoop();
  }
  events->Release();
  transform->Release();
  return S_OK;
}

// Answers one input request by blocking the worker thread until a picture is there. No further
// event is fetched meanwhile, so whoever closes the encoder must raise inputReady_ to get the loop
// moving again.
void hwMFT::OnNeedInput(IMFTransform* transform) {
  std::unique_lock<std::mutex> lock(handshakeMutex_);
  handshake_.wait(lock, [this] { return inputReady_; });
  inputReady_ = false;
  // Null when Close raised the signal, or when the picture was withdrawn before this thread got
  // the lock.
  if (input_) {
    if (forceKeyFrame_) {
      // Cleared before the attempt, so a refused request is reported once and not repeated with
      // each picture.
      forceKeyFrame_ = false;
      if (!SetCodecValue(CODECAPI_AVEncVideoForceKeyFrame, 1)) {
        CASTORA_TRACE_IF(g_trace.encode, "hwMFT: the encoder refuses a key-frame request\n");
      }
    }
    if (IMFSample* sample = MakeInputSample(*input_, inputTimes_)) {
      const HRESULT taken = transform->ProcessInput(inputStreamId_, sample, 0);
      sample->Release();
      if (FAILED(taken)) {
        // The transform asked for this picture: a refusal leaves it unable to go on.
        TraceF("hwMFT: the encoder refused a picture (0x%08lx)\n", static_cast<unsigned long>(taken));
        failed_ = true;
      }
    }
  }
  inputTaken_ = true;  // also when no picture was in place
  handshake_.notify_all();
}

// The picture as one NV12 frame in a memory buffer: the luma rows, then the two chroma
// planes interleaved row by row. Stamped with the next sample time, which is noted with
// the frame's times for the output sample of that time.
IMFSample* hwMFT::MakeInputSample(const I420Picture& input, const FrameTimes& times) {
  // Uses the size given to Open, not one from the picture, so the planes must cover at least that
  // size.
  const DWORD bytes = Nv12Bytes(width_, height_);
  IMFMediaBuffer* buffer = nullptr;
  if (FAILED(MFCreateMemoryBuffer(bytes, &buffer))) return nullptr;
  BYTE* data = nullptr;
  if (FAILED(buffer->Lock(&data, nullptr, nullptr))) {
    buffer->Release();
    return nullptr;
  }
  // Drops the padding at the end of the source rows: the destination rows are exactly width_ bytes
  // apart.
  MFCopyImage(data, static_cast<LONG>(width_), input.planes[0], input.strides[0], width_, height_);
  const uint32_t chromaWidth = (width_ + 1) / 2;
  const uint32_t chromaRows = (height_ + 1) / 2;
  BYTE* chroma = data + width_ * height_;
  for (uint32_t row = 0; row < chromaRows; ++row) {
    const uint8_t* u = input.planes[1] + static_cast<ptrdiff_t>(row) * input.strides[1];
    const uint8_t* v = input.planes[2] + static_cast<ptrdiff_t>(row) * input.strides[2];
    BYTE* out = chroma + static_cast<size_t>(row) * chromaWidth * 2;
    for (uint32_t x = 0; x < chromaWidth; ++x) {
      out[2 * x] = u[x];
      out[2 * x + 1] = v[x];
    }
  }
  buffer->Unlock();
  // A new memory buffer has a current length of 0; without this the transform would see an empty
  // picture.
  buffer->SetCurrentLength(bytes);
  IMFSample* sample = nullptr;
  if (SUCCEEDED(MFCreateSample(&sample))) {
    sample->AddBuffer(buffer);
    sample->SetSampleDuration(static_cast<LONGLONG>(sampleDuration_));
    sample->SetSampleTime(static_cast<LONGLONG>(nextSampleTime_));
    // The ring keeps the last 16 pictures; an older entry is overwritten. The clock moves on only
    // when a sample was made: at 30 pictures a second the samples start at 0, 333333, 666666.
    inFlight_[inFlightNext_] = SampleTimes{nextSampleTime_, times};
    inFlightNext_ = (inFlightNext_ + 1) % kSamplesInFlight;
    nextSampleTime_ += sampleDuration_;
  }
  // The sample holds its own reference to the buffer by now; if no sample was made, this frees the
  // buffer.
  buffer->Release();
  return sample;
}

// The frame times of the input sample with this time; an output whose time the
// transform changed gets those of the latest picture handed over.
FrameTimes hwMFT::TimesOfSample(UINT64 sampleTime) const {
  // Unused entries also have time 0, but the first picture of a stream sits at index 0 and is
  // found before them.
  for (const SampleTimes& entry : inFlight_) {
    if (entry.sampleTime == sampleTime) return entry.frame;
  }
  // inFlightNext_ is the slot to be written next, so the latest picture is one before it: 3 gives
  // 2, and 0 wraps round to 15.
  return inFlight_[(inFlightNext_ + kSamplesInFlight - 1) % kSamplesInFlight].frame;
}

// The output buffer goes in without a sample, so the transform supplies one, and this method has
// to release it together with any event collection.
void hwMFT::OnHaveOutput(IMFTransform* transform) {
  MFT_OUTPUT_DATA_BUFFER output{};
  output.dwStreamID = outputStreamId_;
  DWORD status = 0;
  const HRESULT hr = transform->ProcessOutput(0, 1, &output, &status);
  // A format change delivers no sample. The transform's first offered type is accepted, so that it
  // can go on producing output.
  if (hr == MF_E_TRANSFORM_STREAM_CHANGE) {
    if (output.dwStatus & kFormatChange) {
      IMFMediaType* type = nullptr;
      if (SUCCEEDED(transform->GetOutputAvailableType(outputStreamId_, 0, &type))) {
        transform->SetOutputType(outputStreamId_, type, 0);
        type->Release();
      }
    }
  } else if (SUCCEEDED(hr) && output.pSample) {
    WriteSample(output.pSample);
  }
  SafeRelease(output.pSample);
  SafeRelease(output.pEvents);
}

// One output sample becomes one packet, whatever number of NAL units it holds; an empty
// sample gives none. Waits while the NAL queue is full; a stopped queue drops the sample.
void hwMFT::WriteSample(IMFSample* sample) {
  // Held until the packet is committed or cancelled, so StartStream and Close cannot change the
  // queue in the middle of a write.
  std::lock_guard<std::mutex> lock(outputMutex_);
  if (!nalQueue_) return;
  DataPacket* packet = nullptr;
  nalQueue_->BeginWrite(&packet);
  if (!packet) return;
  IMFMediaBuffer* buffer = nullptr;
  DWORD length = 0;
  BYTE* bytes = nullptr;
  // The checks run in this order because each needs the one before. The buffer is locked only when
  // all succeed, so the failure path has nothing to unlock.
  if (FAILED(sample->ConvertToContiguousBuffer(&buffer)) || FAILED(buffer->GetCurrentLength(&length)) ||
      length == 0 || FAILED(buffer->Lock(&bytes, nullptr, nullptr))) {
    SafeRelease(buffer);
    nalQueue_->CancelWrite();
    return;
  }
  const bool reserved = packet->Reserve(length);
  if (reserved) {
    std::memcpy(packet->data, bytes, length);
    packet->length = length;
    // The times of the picture's frame, as the other encoders' packets carry them.
    LONGLONG time = 0;
    sample->GetSampleTime(&time);
    const FrameTimes frame = TimesOfSample(static_cast<UINT64>(time));
    packet->timestamp = frame.timestamp;
    packet->captureStartTod = frame.captureStartTod;
    packet->captureEndTod = frame.captureEndTod;
    packet->encodeEndTod = TimeOfDayMs();  // a reused packet holds no stale value
  }
  buffer->Unlock();
  buffer->Release();
  // Each packet obtained from BeginWrite ends in exactly one CommitWrite or CancelWrite; one
  // without room for the sample is given back unwritten.
  if (reserved) {
    nalQueue_->CommitWrite();
    packetsWritten_.fetch_add(1, std::memory_order_relaxed);
  } else {
    nalQueue_->CancelWrite();
  }
}

// Runs after the output events of the drain, whose samples have already gone to the queue; the
// closing thread is woken only once the flush is done.
void hwMFT::OnDrainComplete(IMFTransform* transform) {
  transform->ProcessMessage(MFT_MESSAGE_COMMAND_FLUSH, inputStreamId_);
  std::lock_guard<std::mutex> lock(handshakeMutex_);
  drainComplete_ = true;
  handshake_.notify_all();
}

void hwMFT::EndEventLoop() {
  std::lock_guard<std::mutex> lock(handshakeMutex_);
  loopEnded_ = true;
  handshake_.notify_all();
}

bool hwMFT::EventLoopEnded() {
  std::lock_guard<std::mutex> lock(handshakeMutex_);
  return loopEnded_;
}

bool hwMFT::Failed() {
  std::lock_guard<std::mutex> lock(handshakeMutex_);
  return loopEnded_ || failed_;
}

uint64_t hwMFT::PacketsWritten() { return packetsWritten_.load(std::memory_order_relaxed); }

void hwMFT::Close() {
  bool drain = false;
  {
    std::lock_guard<std::mutex> lock(handshakeMutex_);
    // Decided once, under the lock: clearing streaming_ turns away later Encode calls and makes a
    // second Close skip the drain.
    drain = streaming_ && !loopEnded_ && !failed_;
    streaming_ = false;
  }
  if (drain) {
    transform_->ProcessMessage(MFT_MESSAGE_NOTIFY_END_OF_STREAM, inputStreamId_);
    transform_->ProcessMessage(MFT_MESSAGE_COMMAND_DRAIN, inputStreamId_);
    // Taken only after the two messages, since Invoke needs the same lock to handle the events
    // they cause.
    std::unique_lock<std::mutex> lock(handshakeMutex_);
    inputReady_ = true;  // a pending input request ends without a picture
    handshake_.notify_all();
    if (!handshake_.wait_for(lock, std::chrono::milliseconds(limits_.drainCompleteMs),
                             [this] { return drainComplete_ || loopEnded_; })) {
      CASTORA_TRACE_IF(g_trace.encode, "hwMFT: the encoder did not drain\n");
    }
  }
  // The queue stays bound until after the drain, so that the last pictures still reach it.
  ReleaseTransform();
  {
    std::lock_guard<std::mutex> lock(outputMutex_);
    nalQueue_ = nullptr;  // a late event writes nothing
  }
}

void hwMFT::ReleaseTransform() {
  IMFActivate* activate = nullptr;
  IMFTransform* transform = nullptr;
  IMFMediaEventGenerator* events = nullptr;
  ICodecAPI* codec = nullptr;
  {
    std::lock_guard<std::mutex> lock(handshakeMutex_);
    // After the swap Invoke either holds its own references already or finds null and lets the
    // loop end. The shutdown and the releases follow outside the lock, so a handler that is just
    // finishing can still take it.
    std::swap(activate, activate_);
    std::swap(transform, transform_);
    std::swap(events, events_);
    std::swap(codec, codec_);
    inputReady_ = true;  // an input request still waiting ends
    handshake_.notify_all();
  }
  if (activate) activate->ShutdownObject();
  SafeRelease(codec);
  SafeRelease(events);
  SafeRelease(transform);
  SafeRelease(activate);
  // Media Foundation is stopped only after its objects are released, and the COM apartment is
  // given up last of all.
  if (mediaFoundationStarted_) MFShutdown();
  mediaFoundationStarted_ = false;
  if (mtaHeld_) CoDecrementMTAUsage(mtaCookie_);
  mtaHeld_ = false;
}

namespace {

std::mutex g_encoderMutex;
hwMFT* g_encoder = nullptr;
HwMftWaitLimits g_limits;

hwMFT* Current() {
  std::lock_guard<std::mutex> lock(g_encoderMutex);
  return g_encoder;
}

void DeleteCurrent() {
  hwMFT* previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_encoderMutex);
    // Emptying the slot first keeps g_encoderMutex free during Close, which may wait for the drain
    // up to its limit.
    std::swap(previous, g_encoder);
  }
  if (!previous) return;
  previous->Close();
  previous->Release();
}

}  // namespace

bool hwMFT_InithwMFTEncoder(int encodeWidth, int encodeHeight, int frameRate, int bitrate) {
  // The old encoder is shut down before the new one opens. If that open fails the slot stays
  // empty, and the other hwMFT_ functions then do nothing or return false or 0.
  DeleteCurrent();
  CASTORA_TRACE_IF(g_trace.encode, "hwMFT_InithwMFTEncoder\n");
  HwMftWaitLimits limits;
  {
    std::lock_guard<std::mutex> lock(g_encoderMutex);
    limits = g_limits;
  }
  auto* encoder = new hwMFT(limits);
  if (!encoder->Open(encodeWidth, encodeHeight, frameRate, bitrate)) {
    encoder->Close();
    encoder->Release();
    return false;
  }
  std::lock_guard<std::mutex> lock(g_encoderMutex);
  g_encoder = encoder;
  return true;
}

void hwMFT_StartStream(DataPacketQueue* nalQueue) {
  if (hwMFT* encoder = Current()) encoder->StartStream(nalQueue);
}

void hwMFT_EncodeFrame(const I420Picture& input, const FrameTimes& times) {
  if (hwMFT* encoder = Current()) encoder->Encode(input, times);
}

void hwMFT_ForceKeyFrame() {
  if (hwMFT* encoder = Current()) encoder->ForceKeyFrame();
}

void hwMFT_SetBitrate(int bitrate) {
  // Values of 0 and below are ignored; cast to unsigned, -1 would ask for 4294967295 bits per
  // second.
  if (hwMFT* encoder = Current(); encoder && bitrate > 0) encoder->SetBitrate(static_cast<uint32_t>(bitrate));
}

void hwMFT_CloseEncoder() { DeleteCurrent(); }

bool hwMFT_EventLoopEnded() {
  hwMFT* encoder = Current();
  return encoder && encoder->EventLoopEnded();
}

bool hwMFT_Failed() {
  hwMFT* encoder = Current();
  return encoder && encoder->Failed();
}

uint64_t hwMFT_PacketsWritten() {
  hwMFT* encoder = Current();
  return encoder ? encoder->PacketsWritten() : 0;
}

// The limits are copied when an encoder is created, so a change applies from the next
// hwMFT_InithwMFTEncoder on and leaves an open encoder as it is.
void hwMFT_SetWaitLimits(HwMftWaitLimits limits) {
  std::lock_guard<std::mutex> lock(g_encoderMutex);
  g_limits = limits;
}

}  // namespace castora
