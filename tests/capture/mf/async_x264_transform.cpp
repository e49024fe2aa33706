/*
 * Implements an asynchronous H.264 encoder for Media Foundation that encodes with x264 and fails,
 * stalls or changes format where its script says so, together with the class factory and
 * in-process registration that let a client find it. A client sets the unlock attribute, the
 * output type and then the input type, and sends the start-of-stream message; after that each
 * need-input event allows one ProcessInput. ProcessInput turns NV12 into I420, encodes it and
 * queues the bytes with a have-output event, and ProcessOutput hands them out in the same order.
 * The methods whose names end in Locked expect the caller to hold the mutex that guards the log,
 * the counters and the output queue.
 */
#include "async_x264_transform.h"

#include <codecapi.h>
#include <mferror.h>

#include <cstring>
#include <utility>
#include <initguid.h>

namespace castora::test {

// The class of the tests' transform (a fixed identifier of its own).
DEFINE_GUID(CLSID_CastoraTestAsyncX264, 0x6d1f3b52, 0x7a0e, 0x4c8b, 0x9e, 0x41, 0x2b, 0x55, 0x0c, 0x7d, 0x13, 0xa9);

namespace {

// The arguments are unsigned long long, so formats must use %llu. A format may use fewer than
// three, as printf ignores the rest. Text beyond 127 characters is cut off.
std::string Text(const char* format, unsigned long long a = 0, unsigned long long b = 0,
                 unsigned long long c = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b, c);
  return line;
}

// Returns a new type whose single reference belongs to the caller, or null when none could be
// created. Being a copy, it does not follow later changes to the client's own type object.
IMFMediaType* Copy(IMFMediaType* type) {
  IMFMediaType* copy = nullptr;
  if (FAILED(MFCreateMediaType(&copy))) return nullptr;
  type->CopyAllItems(copy);
  return copy;
}

}  // namespace

// A negative failingInstances makes every instance fail; otherwise the first ones by creation
// number do. With 2, instances 0 and 1 fail and instance 2 works. This governs only the failures
// in FailsAtInputLocked; the other script settings apply to each instance.
AsyncX264Transform::AsyncX264Transform(const TransformScript& script, int instance)
    : script_(script), failing_(script.failingInstances < 0 || instance < script.failingInstances) {
  MFCreateEventQueue(&events_);
  MFCreateAttributes(&attributes_, 4);
  // Marks the transform as asynchronous. The client has to set MF_TRANSFORM_ASYNC_UNLOCK in this
  // same store, where LockedLocked looks for it.
  attributes_->SetUINT32(MF_TRANSFORM_ASYNC, 1);
}

AsyncX264Transform::~AsyncX264Transform() {
  if (events_) {
    // Shutting the queue down ends waits that are still pending on it. If Shutdown() ran before,
    // the result of this second call does not matter.
    events_->Shutdown();
    events_->Release();
  }
  if (attributes_) attributes_->Release();
  if (inputType_) inputType_->Release();
  if (outputType_) outputType_->Release();
}

// Returns a copy made under the mutex, so a test can read the log while another thread is still
// driving the transform.
std::vector<std::string> AsyncX264Transform::Log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}
size_t AsyncX264Transform::InputsTaken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputsTaken_;
}
// Hands out an added reference that the caller must release, or null while no output type is set.
// InputType() follows the same rule.
IMFMediaType* AsyncX264Transform::OutputType() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (outputType_) outputType_->AddRef();
  return outputType_;
}
IMFMediaType* AsyncX264Transform::InputType() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inputType_) inputType_->AddRef();
  return inputType_;
}
// Needs no lock, because the pointer is set in the constructor and stays the same until the
// destructor. The caller releases the added reference.
IMFAttributes* AsyncX264Transform::Attributes() {
  attributes_->AddRef();
  return attributes_;
}
// The bytes of input 0 as the client delivered them, before the conversion to I420; empty until an
// input has been taken.
std::vector<uint8_t> AsyncX264Transform::FirstInputFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  return firstInput_;
}

// Meant for scripts with holdInputRequests, where neither the start message nor ProcessInput asks
// for input. Each call then allows exactly one more ProcessInput.
void AsyncX264Transform::ReleaseInputRequest() {
  std::lock_guard<std::mutex> lock(mutex_);
  RequestInputLocked();
}

// Queues the bare event and changes no state. A METransformNeedInput sent this way does not raise
// inputRequests_, so an input that relies on it alone is answered with MF_E_NOTACCEPTING.
void AsyncX264Transform::SendEvent(MediaEventType type, HRESULT status) { QueueSimple(type, status); }

// The counter and the event go together: ProcessInput takes one off the counter for each input and
// refuses input at zero. The caller holds mutex_, which must not be taken again here.
void AsyncX264Transform::RequestInputLocked() {
  ++inputRequests_;
  QueueSimple(METransformNeedInput);
}

void AsyncX264Transform::QueueSimple(MediaEventType type, HRESULT status) {
  events_->QueueEventParamVar(type, GUID_NULL, status, nullptr);
}

// True while the client has not unlocked the transform; a missing attribute counts as locked. It
// is read anew on each call, so unlocking works from the next call on. The refused call is logged,
// for example as "locked SetInputType", which is why the caller must hold mutex_.
bool AsyncX264Transform::LockedLocked(const char* call) {
  UINT32 unlocked = 0;
  if (SUCCEEDED(attributes_->GetUINT32(MF_TRANSFORM_ASYNC_UNLOCK, &unlocked)) && unlocked) return false;
  log_.push_back(std::string("locked ") + call);
  return true;
}

// IUnknown

STDMETHODIMP AsyncX264Transform::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  // The class inherits IUnknown through several interfaces, each with its own pointer. COM
  // identity demands one and the same pointer for IUnknown, so it is always the IMFTransform one.
  if (riid == IID_IUnknown || riid == IID_IMFTransform) {
    *object = static_cast<IMFTransform*>(this);
  } else if (riid == IID_IMFMediaEventGenerator) {
    *object = static_cast<IMFMediaEventGenerator*>(this);
  } else if (riid == IID_IMFShutdown) {
    *object = static_cast<IMFShutdown*>(this);
  } else if (riid == IID_ICodecAPI) {
    *object = static_cast<ICodecAPI*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
STDMETHODIMP_(ULONG) AsyncX264Transform::AddRef() { return references_.fetch_add(1) + 1; }
STDMETHODIMP_(ULONG) AsyncX264Transform::Release() {
  // fetch_sub returns the value before the subtraction, so the last release sees 1 and gets 0. The
  // count is kept in a local because the member is gone after the delete.
  const ULONG left = references_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

// IMFMediaEventGenerator: the event queue's own.

STDMETHODIMP AsyncX264Transform::GetEvent(DWORD flags, IMFMediaEvent** event) { return events_->GetEvent(flags, event); }
// The event methods do not take mutex_. A GetEvent that waits while holding it would block the
// ProcessInput that is to queue the awaited event.
STDMETHODIMP AsyncX264Transform::BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) {
  return events_->BeginGetEvent(callback, state);
}
STDMETHODIMP AsyncX264Transform::EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) {
  return events_->EndGetEvent(result, event);
}
STDMETHODIMP AsyncX264Transform::QueueEvent(MediaEventType type, REFGUID extended, HRESULT status,
                                            const PROPVARIANT* value) {
  return events_->QueueEventParamVar(type, extended, status, value);
}

// IMFShutdown

STDMETHODIMP AsyncX264Transform::Shutdown() {
  {
    // The lock covers only the log entry and is given up before the queue shuts down.
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back("shutdown");
  }
  return events_->Shutdown();
}
STDMETHODIMP AsyncX264Transform::GetShutdownStatus(MFSHUTDOWN_STATUS*) { return E_NOTIMPL; }

// ICodecAPI

STDMETHODIMP AsyncX264Transform::SetValue(const GUID* api, VARIANT* value) {
  struct Name {
    const GUID* api;
    const char* text;
  };
  static const Name kNames[] = {{&CODECAPI_AVLowLatencyMode, "AVLowLatencyMode"},
                                {&CODECAPI_AVEncCommonRealTime, "AVEncCommonRealTime"},
                                {&CODECAPI_AVEncCommonLowLatency, "AVEncCommonLowLatency"},
                                {&CODECAPI_AVEncMPVGOPSize, "AVEncMPVGOPSize"},
                                {&CODECAPI_AVEncVideoForceKeyFrame, "AVEncVideoForceKeyFrame"},
                                {&CODECAPI_AVEncCommonMeanBitRate, "AVEncCommonMeanBitRate"}};
  // Builds a line such as "codec AVEncMPVGOPSize=30" for a VT_UI4 of 30. A setting outside the
  // table is logged as "codec other", and a value that is neither VT_UI4 nor a true VT_BOOL ends
  // in "=not true".
  std::string line = "codec other";
  for (const Name& n : kNames) {
    if (*api == *n.api) line = std::string("codec ") + n.text;
  }
  if (value->vt == VT_UI4) {
    line += "=" + std::to_string(value->ulVal);
  } else {
    line += value->vt == VT_BOOL && value->boolVal == VARIANT_TRUE ? "=true" : "=not true";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(line);
  // The one setting with an effect on the encoding; the others are only logged. The request waits
  // here until ProcessInput encodes the next picture.
  if (*api == CODECAPI_AVEncVideoForceKeyFrame && value->vt == VT_UI4 && value->ulVal != 0) forceKeyFrame_ = true;
  return S_OK;
}
STDMETHODIMP AsyncX264Transform::IsSupported(const GUID*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::IsModifiable(const GUID*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetParameterRange(const GUID*, VARIANT*, VARIANT*, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetParameterValues(const GUID*, VARIANT**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetDefaultValue(const GUID*, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetValue(const GUID*, VARIANT*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::RegisterForEvent(const GUID*, LONG_PTR) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::UnregisterForEvent(const GUID*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::SetAllDefaults() { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::SetValueWithNotify(const GUID*, VARIANT*, GUID**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::SetAllDefaultsWithNotify(GUID**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetAllSettings(IStream*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::SetAllSettings(IStream*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::SetAllSettingsWithNotify(IStream*, GUID**, ULONG*) { return E_NOTIMPL; }

// IMFTransform

STDMETHODIMP AsyncX264Transform::GetStreamLimits(DWORD* inputMin, DWORD* inputMax, DWORD* outputMin,
                                                 DWORD* outputMax) {
  *inputMin = *inputMax = *outputMin = *outputMax = 1;
  return S_OK;
}
STDMETHODIMP AsyncX264Transform::GetStreamCount(DWORD* inputs, DWORD* outputs) {
  *inputs = *outputs = 1;
  return S_OK;
}
STDMETHODIMP AsyncX264Transform::GetStreamIDs(DWORD inputSize, DWORD* inputs, DWORD outputSize, DWORD* outputs) {
  // The ids come from the script and need not be 0, so a client that assumes 0 instead of asking
  // is refused with MF_E_INVALIDSTREAMNUMBER later.
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("GetStreamIDs")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  if (inputSize < 1 || outputSize < 1) return MF_E_BUFFERTOOSMALL;
  *inputs = script_.inputStreamId;
  *outputs = script_.outputStreamId;
  return S_OK;
}
STDMETHODIMP AsyncX264Transform::GetInputStreamInfo(DWORD, MFT_INPUT_STREAM_INFO*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO* info) {
  // PROVIDES_SAMPLES tells the client to pass a null pSample to ProcessOutput, which rejects a
  // sample brought along.
  if (id != script_.outputStreamId) return MF_E_INVALIDSTREAMNUMBER;
  *info = MFT_OUTPUT_STREAM_INFO{MFT_OUTPUT_STREAM_PROVIDES_SAMPLES, 0, 0};
  return S_OK;
}
// Works without the unlock check, since the client reaches through it the very store in which it
// sets the unlock attribute.
STDMETHODIMP AsyncX264Transform::GetAttributes(IMFAttributes** attributes) {
  *attributes = Attributes();
  return S_OK;
}
STDMETHODIMP AsyncX264Transform::GetInputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetOutputStreamAttributes(DWORD, IMFAttributes**) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::DeleteInputStream(DWORD) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::AddInputStreams(DWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetInputAvailableType(DWORD, DWORD, IMFMediaType**) { return E_NOTIMPL; }

STDMETHODIMP AsyncX264Transform::GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType** type) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("GetOutputAvailableType")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  if (id != script_.outputStreamId) return MF_E_INVALIDSTREAMNUMBER;
  // Offers at most one type, the output type already set, at index 0. After a stream change the
  // client can fetch it here and set it again.
  if (index > 0 || !outputType_) return MF_E_NO_MORE_TYPES;
  *type = Copy(outputType_);
  return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP AsyncX264Transform::SetInputType(DWORD id, IMFMediaType* type, DWORD flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("SetInputType")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  if (id != script_.inputStreamId) return MF_E_INVALIDSTREAMNUMBER;
  GUID subtype{};
  // ProcessInput reads the buffer as NV12 without looking at the subtype again, so nothing else
  // may pass here.
  if (!type || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_NV12) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (!outputType_) return MF_E_TRANSFORM_TYPE_NOT_SET;  // an encoder takes its output type first
  // A test-only call goes through all the checks above but leaves the stored type and the log
  // untouched.
  if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
  if (inputType_) inputType_->Release();
  inputType_ = Copy(type);
  log_.push_back("SetInputType");
  return S_OK;
}

STDMETHODIMP AsyncX264Transform::SetOutputType(DWORD id, IMFMediaType* type, DWORD flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("SetOutputType")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  if (id != script_.outputStreamId) return MF_E_INVALIDSTREAMNUMBER;
  GUID subtype{};
  if (!type || FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) || subtype != MFVideoFormat_H264) {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (flags & MFT_SET_TYPE_TEST_ONLY) return S_OK;
  if (outputType_) outputType_->Release();
  outputType_ = Copy(type);
  log_.push_back("SetOutputType");
  // The ProcessOutput call that reported the change used up its have-output event but left the
  // output in the queue. Without a new event here the client would not learn that the output is
  // still waiting.
  if (awaitingNewType_) {
    awaitingNewType_ = false;
    QueueSimple(METransformHaveOutput);  // the output held back by the format change
  }
  return S_OK;
}

STDMETHODIMP AsyncX264Transform::GetInputCurrentType(DWORD, IMFMediaType**) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetOutputCurrentType(DWORD, IMFMediaType**) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetInputStatus(DWORD, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::GetOutputStatus(DWORD*) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::SetOutputBounds(LONGLONG, LONGLONG) { return E_NOTIMPL; }
STDMETHODIMP AsyncX264Transform::ProcessEvent(DWORD, IMFMediaEvent*) { return E_NOTIMPL; }

// Opens x264 once; a later start message finds it open and keeps it. Both types with size, rate
// and bitrate must be set, otherwise the result is false, which ProcessMessage reports as
// MF_E_TRANSFORM_TYPE_NOT_SET.
bool AsyncX264Transform::StartEncoderLocked() {
  if (x264Open_) return true;
  UINT64 size = 0;
  UINT64 rate = 0;
  UINT32 bitrate = 0;
  if (!inputType_ || !outputType_ || FAILED(inputType_->GetUINT64(MF_MT_FRAME_SIZE, &size)) ||
      FAILED(inputType_->GetUINT64(MF_MT_FRAME_RATE, &rate)) ||
      FAILED(outputType_->GetUINT32(MF_MT_AVG_BITRATE, &bitrate))) {
    return false;
  }
  // Media Foundation packs the width into the upper 32 bits and the height into the lower:
  // 1920x1080 is 0x0000078000000438.
  const int width = static_cast<int>(size >> 32);
  const int height = static_cast<int>(size & 0xffffffffu);
  // The frame rate is packed the same way with the numerator on top, so 30/1 gives 30.
  x264Open_ = x264_.Open(width, height, static_cast<int>(rate >> 32), static_cast<int>(bitrate));
  // One full luma plane and two chroma planes of a quarter each: 3110400 bytes for 1920x1080.
  i420_.resize(static_cast<size_t>(width) * height * 3 / 2);
  return x264Open_;
}

STDMETHODIMP AsyncX264Transform::ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("ProcessMessage")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  const auto stream = static_cast<unsigned long long>(param);
  switch (message) {
    case MFT_MESSAGE_NOTIFY_START_OF_STREAM:
      log_.push_back(Text("start %llu", stream));
      if (!StartEncoderLocked()) return MF_E_TRANSFORM_TYPE_NOT_SET;
      // Starts the chain of requests: this one allows input 0, and each ProcessInput that succeeds
      // asks for the next.
      if (!script_.holdInputRequests) RequestInputLocked();
      return S_OK;
    case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
      log_.push_back(Text("end %llu", stream));
      return S_OK;
    case MFT_MESSAGE_COMMAND_DRAIN:
      log_.push_back(Text("drain %llu", stream));
      // With neverDrain the completion event is left out, so a client waiting for it gets no
      // answer to its drain.
      if (!script_.neverDrain) QueueSimple(METransformDrainComplete);  // every output was announced
      return S_OK;
    case MFT_MESSAGE_COMMAND_FLUSH:
      log_.push_back(Text("flush %llu", stream));
      // Events already queued stay. A ProcessOutput made for one of them while the queue is still
      // empty gets MF_E_TRANSFORM_NEED_MORE_INPUT.
      outputs_.clear();
      return S_OK;
    default:
      log_.push_back(Text("message %llu", static_cast<unsigned long long>(message)));
      return S_OK;
  }
}

STDMETHODIMP AsyncX264Transform::ProcessInput(DWORD id, IMFSample* sample, DWORD) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("ProcessInput")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  if (id != script_.inputStreamId) {
    log_.push_back(Text("input on stream %llu", id));
    return MF_E_INVALIDSTREAMNUMBER;
  }
  // An input without an open request breaks the asynchronous contract; it is logged so that a test
  // can notice it.
  if (inputRequests_ == 0) {
    log_.push_back("input not asked for");
    return MF_E_NOTACCEPTING;
  }
  // The request is spent before the scripted failure is checked, so a failed input uses it up too,
  // and the return below comes before the next request is made.
  --inputRequests_;
  HRESULT failure = S_OK;
  // inputsTaken_ is still the zero-based number of this sample, as it is raised only further down.
  // The result may be S_OK even on failure, when the error travels as an event.
  if (FailsAtInputLocked(inputsTaken_, &failure)) return failure;
  LONGLONG time = -1;
  LONGLONG duration = -1;
  sample->GetSampleTime(&time);
  sample->GetSampleDuration(&duration);
  log_.push_back(Text("input %llu t=%llu d=%llu", id, static_cast<unsigned long long>(time),
                      static_cast<unsigned long long>(duration)));
  IMFMediaBuffer* buffer = nullptr;
  BYTE* bytes = nullptr;
  DWORD length = 0;
  // Gives the sample's data as one buffer even when it holds several, with a reference that is
  // released at the end.
  if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) return E_FAIL;
  buffer->Lock(&bytes, nullptr, &length);
  // Counts the input even when its buffer turns out too short to encode below.
  if (inputsTaken_++ == 0) firstInput_.assign(bytes, bytes + length);

  // NV12 to I420 for x264.
  UINT64 size = 0;
  inputType_->GetUINT64(MF_MT_FRAME_SIZE, &size);
  const int width = static_cast<int>(size >> 32);
  const int height = static_cast<int>(size & 0xffffffffu);
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  // Each chroma plane has half the width and half the height: for 1920x1080 that is 2073600 luma
  // bytes and 518400 bytes per chroma plane.
  const size_t chromaBytes = lumaBytes / 4;
  bool encoded = false;
  // A buffer too short for the whole picture is not read or encoded; the call still succeeds and
  // asks for the next input.
  if (length >= lumaBytes + 2 * chromaBytes) {
    std::memcpy(i420_.data(), bytes, lumaBytes);
    // NV12 stores U and V in turn behind the luma, I420 in two planes. For k=1 the U byte comes
    // from offset 2 and the V byte from offset 3 of the chroma part. The rows are taken as packed,
    // without padding.
    for (size_t k = 0; k < chromaBytes; ++k) {
      i420_[lumaBytes + k] = bytes[lumaBytes + 2 * k];
      i420_[lumaBytes + chromaBytes + k] = bytes[lumaBytes + 2 * k + 1];
    }
    I420Picture picture;
    picture.planes[0] = i420_.data();
    picture.planes[1] = i420_.data() + lumaBytes;
    picture.planes[2] = i420_.data() + lumaBytes + chromaBytes;
    picture.strides[0] = width;
    picture.strides[1] = picture.strides[2] = width / 2;
    picture.width = width;
    picture.height = height;
    // The exchange clears the request, so one key-frame setting affects one picture.
    x264_.ApplyKeyFrameRequest(std::exchange(forceKeyFrame_, false));
    Output output;
    output.time = time;
    // Encode returns the first unit and NextNal the following ones, until a size of 0. All units
    // of a picture are joined into one output, and so into one sample.
    for (NalUnit unit = x264_.Encode(picture); unit.size > 0; unit = x264_.NextNal()) {
      output.bytes.insert(output.bytes.end(), unit.data, unit.data + unit.size);
    }
    // Puts an output of zero bytes ahead of the first picture's, once per instance, with the same
    // time and an event of its own.
    if (script_.emptyFirstOutput && !emptySent_) {
      emptySent_ = true;
      outputs_.push_back(Output{{}, time});
      QueueSimple(METransformHaveOutput);
    }
    encoded = !output.bytes.empty();
    // Each queued output gets exactly one have-output event, because the client calls
    // ProcessOutput per event. A picture that yields no bytes gets neither.
    if (encoded) {
      outputs_.push_back(std::move(output));
      QueueSimple(METransformHaveOutput);
    }
  }
  buffer->Unlock();
  buffer->Release();
  // Comes after the output events, so the client sees this picture's output announced before it is
  // asked for more input.
  if (!script_.holdInputRequests) RequestInputLocked();
  return S_OK;  // a picture without output yet is no failure
}

// Decides whether the script makes this input fail. With refusalAtInput at 2, inputs 0 and 1 are
// encoded and the third is refused. The failure is lasting: once failed_ is set, each further
// input gets MF_E_NOTACCEPTING.
bool AsyncX264Transform::FailsAtInputLocked(size_t input, HRESULT* result) {
  if (failed_) {
    *result = MF_E_NOTACCEPTING;
    return true;
  }
  if (!failing_) return false;
  const auto at = static_cast<int>(input);
  // This case wins when both script values name the same input. The call itself reports S_OK and
  // the error reaches the client only as an MEError event.
  if (at == script_.failureEventAtInput) {
    log_.push_back("failure event");
    QueueSimple(MEError, E_FAIL);
    *result = S_OK;
  } else if (at == script_.refusalAtInput) {
    log_.push_back("input refused");
    *result = MF_E_NOTACCEPTING;
  } else {
    return false;
  }
  failed_ = true;
  return true;
}

STDMETHODIMP AsyncX264Transform::ProcessOutput(DWORD, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (LockedLocked("ProcessOutput")) return MF_E_TRANSFORM_ASYNC_LOCKED;
  *status = 0;
  if (count != 1 || buffers[0].dwStreamID != script_.outputStreamId) {
    log_.push_back(Text("output on stream %llu", buffers[0].dwStreamID));
    return MF_E_INVALIDSTREAMNUMBER;
  }
  if (buffers[0].pSample) return E_INVALIDARG;  // this transform provides its samples
  if (outputs_.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
  // Happens once, before the first output is handed out. The output stays at the front of the
  // queue until SetOutputType announces it again.
  if (script_.streamChangeFirst && !streamChanged_) {
    streamChanged_ = true;
    awaitingNewType_ = true;
    log_.push_back("stream change");
    buffers[0].dwStatus = MFT_OUTPUT_DATA_BUFFER_FORMAT_CHANGE;
    return MF_E_TRANSFORM_STREAM_CHANGE;
  }
  Output output = std::move(outputs_.front());
  outputs_.pop_front();
  IMFMediaBuffer* buffer = nullptr;
  // The extra byte keeps the requested size above zero for an empty output; the current length set
  // below is the real one, 0 in that case.
  if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(output.bytes.size() + 1), &buffer))) return E_OUTOFMEMORY;
  BYTE* bytes = nullptr;
  buffer->Lock(&bytes, nullptr, nullptr);
  if (!output.bytes.empty()) std::memcpy(bytes, output.bytes.data(), output.bytes.size());
  buffer->Unlock();
  buffer->SetCurrentLength(static_cast<DWORD>(output.bytes.size()));
  IMFSample* sample = nullptr;
  MFCreateSample(&sample);
  sample->AddBuffer(buffer);
  buffer->Release();
  sample->SetSampleTime(output.time);
  // The creation reference of the sample passes to the client, which must release it. The sample
  // in turn holds the buffer, so the local reference could go.
  buffers[0].pSample = sample;
  buffers[0].dwStatus = 0;
  return S_OK;
}

// The class object and the registration.

class LocalEncoderRegistration::Factory final : public IClassFactory {
 public:
  explicit Factory(const TransformScript& script) : script_(script) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.fetch_add(1) + 1; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    *object = nullptr;
    // Aggregation is refused, as the transform has no outer object to pass its IUnknown calls to.
    if (outer) return CLASS_E_NOAGGREGATION;
    std::lock_guard<std::mutex> lock(mutex_);
    // The creation number counts from 0 and decides in the constructor whether this instance is
    // one of the failing ones.
    auto* transform = new AsyncX264Transform(script_, created_++);
    // The client's reference comes from QueryInterface; the creation reference stays with last_.
    // If the interface is unknown, the transform still lives on as the last one.
    const HRESULT hr = transform->QueryInterface(riid, object);
    // Only the newest transform is kept. An older one lives as long as its client holds it.
    if (last_) last_->Release();
    last_ = transform;  // keeps the creation reference
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  AsyncX264Transform* Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (last_) last_->AddRef();
    return last_;
  }
  int Created() {
    std::lock_guard<std::mutex> lock(mutex_);
    return created_;
  }
  // Needed apart from the destructor, because COM or a client may hold the factory longer than the
  // registration does, and the last transform would be kept alive with it.
  void Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (last_) last_->Release();
    last_ = nullptr;
  }

 private:
  // Private, so that the factory can only live on the heap and end through Release.
  ~Factory() = default;
  const TransformScript script_;
  // Starts at 1 for the LocalEncoderRegistration that creates the factory; its destructor gives
  // that reference back.
  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  AsyncX264Transform* last_ = nullptr;
  int created_ = 0;
};

LocalEncoderRegistration::LocalEncoderRegistration(const TransformScript& script)
    : factory_(new Factory(script)) {
  // The class object comes first, because the transform registration below names only the class id
  // and activation looks the factory up by it. MULTIPLEUSE lets one registration serve any number
  // of creations.
  classRegistered_ = SUCCEEDED(CoRegisterClassObject(CLSID_CastoraTestAsyncX264, factory_, CLSCTX_INPROC_SERVER,
                                                     REGCLS_MULTIPLEUSE, &cookie_));
  MFT_REGISTER_TYPE_INFO input{MFMediaType_Video, MFVideoFormat_NV12};
  MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
  // Local registration is visible in this process only. The flags make the transform turn up when
  // a client enumerates asynchronous hardware encoders from NV12 to H.264.
  registered_ = classRegistered_ &&
                SUCCEEDED(MFTRegisterLocalByCLSID(CLSID_CastoraTestAsyncX264, MFT_CATEGORY_VIDEO_ENCODER,
                                                  L"Castora test encoder", MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE,
                                                  1, &input, 1, &output));
}

LocalEncoderRegistration::~LocalEncoderRegistration() {
  // Undone in reverse order, and only what succeeded: the transform leaves the enumeration before
  // its class object goes, so none is found that cannot be created.
  if (registered_) MFTUnregisterLocalByCLSID(CLSID_CastoraTestAsyncX264);
  if (classRegistered_) CoRevokeClassObject(cookie_);
  factory_->Forget();
  factory_->Release();
}

// The caller must release the returned transform; it is null before the first creation.
AsyncX264Transform* LocalEncoderRegistration::LastTransform() { return factory_->Last(); }
int LocalEncoderRegistration::Created() { return factory_->Created(); }

}  // namespace castora::test
