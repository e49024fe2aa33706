#pragma once
// A small asynchronous H.264 encoder transform of the tests' own, wrapping x264: it keeps
// the rules of an asynchronous transform (locked until unlocked, events through its own
// event queue, input only when asked for, output samples it allocates itself) and is
// registered for this process only as a hardware video encoder, so that the system's
// enumeration offers it. A script chooses its quirks; it records what it was asked.
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mftransform.h>
#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "capture/x264_encoder.h"

namespace castora::test {

struct TransformScript {
  DWORD inputStreamId = 5;
  DWORD outputStreamId = 9;
  bool emptyFirstOutput = false;   // an empty sample before the first picture's output
  bool streamChangeFirst = false;  // the first output request reports a format change
  bool holdInputRequests = false;  // no input request until the test releases one
  bool neverDrain = false;         // a drain command is never completed
  // Failures of the first failingInstances transforms created (all with -1), at their
  // input of this index (from 0): a failure event, or a refusal of the input asked for;
  // either way the transform asks for no more input.
  int failingInstances = -1;
  int failureEventAtInput = -1;
  int refusalAtInput = -1;
};

class AsyncX264Transform final : public IMFTransform,
                                 public IMFMediaEventGenerator,
                                 public IMFShutdown,
                                 public ICodecAPI {
 public:
  // instance: how many transforms the registration created before this one.
  AsyncX264Transform(const TransformScript& script, int instance);

  // What the transform saw, in order: "codec AVLowLatencyMode=true",
  // "codec AVEncMPVGOPSize=150", "codec AVEncVideoForceKeyFrame=1", "SetOutputType",
  // "SetInputType", "start 5",
  // "input 5 t=0 d=333333", "stream change", "end 5", "drain 5", "flush 5", "locked <call>" ...
  std::vector<std::string> Log();
  size_t InputsTaken();
  IMFMediaType* OutputType();  // AddRef'd, null before set
  IMFMediaType* InputType();
  IMFAttributes* Attributes();  // AddRef'd
  std::vector<uint8_t> FirstInputFrame();  // the first input sample's bytes
  // Sends a held input request, or any event with the given status.
  void ReleaseInputRequest();
  void SendEvent(MediaEventType type, HRESULT status);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IMFMediaEventGenerator
  STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
  STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
  STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
  STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extended, HRESULT status, const PROPVARIANT* value) override;
  // IMFShutdown
  STDMETHODIMP Shutdown() override;
  STDMETHODIMP GetShutdownStatus(MFSHUTDOWN_STATUS* status) override;
  // ICodecAPI: values are recorded, nothing else is supported.
  STDMETHODIMP IsSupported(const GUID* api) override;
  STDMETHODIMP IsModifiable(const GUID* api) override;
  STDMETHODIMP GetParameterRange(const GUID* api, VARIANT* min, VARIANT* max, VARIANT* step) override;
  STDMETHODIMP GetParameterValues(const GUID* api, VARIANT** values, ULONG* count) override;
  STDMETHODIMP GetDefaultValue(const GUID* api, VARIANT* value) override;
  STDMETHODIMP GetValue(const GUID* api, VARIANT* value) override;
  STDMETHODIMP SetValue(const GUID* api, VARIANT* value) override;
  STDMETHODIMP RegisterForEvent(const GUID* api, LONG_PTR userData) override;
  STDMETHODIMP UnregisterForEvent(const GUID* api) override;
  STDMETHODIMP SetAllDefaults() override;
  STDMETHODIMP SetValueWithNotify(const GUID* api, VARIANT* value, GUID** changed, ULONG* count) override;
  STDMETHODIMP SetAllDefaultsWithNotify(GUID** changed, ULONG* count) override;
  STDMETHODIMP GetAllSettings(IStream* stream) override;
  STDMETHODIMP SetAllSettings(IStream* stream) override;
  STDMETHODIMP SetAllSettingsWithNotify(IStream* stream, GUID** changed, ULONG* count) override;
  // IMFTransform
  STDMETHODIMP GetStreamLimits(DWORD* inputMin, DWORD* inputMax, DWORD* outputMin, DWORD* outputMax) override;
  STDMETHODIMP GetStreamCount(DWORD* inputs, DWORD* outputs) override;
  STDMETHODIMP GetStreamIDs(DWORD inputSize, DWORD* inputs, DWORD outputSize, DWORD* outputs) override;
  STDMETHODIMP GetInputStreamInfo(DWORD id, MFT_INPUT_STREAM_INFO* info) override;
  STDMETHODIMP GetOutputStreamInfo(DWORD id, MFT_OUTPUT_STREAM_INFO* info) override;
  STDMETHODIMP GetAttributes(IMFAttributes** attributes) override;
  STDMETHODIMP GetInputStreamAttributes(DWORD id, IMFAttributes** attributes) override;
  STDMETHODIMP GetOutputStreamAttributes(DWORD id, IMFAttributes** attributes) override;
  STDMETHODIMP DeleteInputStream(DWORD id) override;
  STDMETHODIMP AddInputStreams(DWORD count, DWORD* ids) override;
  STDMETHODIMP GetInputAvailableType(DWORD id, DWORD index, IMFMediaType** type) override;
  STDMETHODIMP GetOutputAvailableType(DWORD id, DWORD index, IMFMediaType** type) override;
  STDMETHODIMP SetInputType(DWORD id, IMFMediaType* type, DWORD flags) override;
  STDMETHODIMP SetOutputType(DWORD id, IMFMediaType* type, DWORD flags) override;
  STDMETHODIMP GetInputCurrentType(DWORD id, IMFMediaType** type) override;
  STDMETHODIMP GetOutputCurrentType(DWORD id, IMFMediaType** type) override;
  STDMETHODIMP GetInputStatus(DWORD id, DWORD* flags) override;
  STDMETHODIMP GetOutputStatus(DWORD* flags) override;
  STDMETHODIMP SetOutputBounds(LONGLONG lower, LONGLONG upper) override;
  STDMETHODIMP ProcessEvent(DWORD id, IMFMediaEvent* event) override;
  STDMETHODIMP ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR param) override;
  STDMETHODIMP ProcessInput(DWORD id, IMFSample* sample, DWORD flags) override;
  STDMETHODIMP ProcessOutput(DWORD flags, DWORD count, MFT_OUTPUT_DATA_BUFFER* buffers, DWORD* status) override;

 private:
  ~AsyncX264Transform();
  struct Output {
    std::vector<uint8_t> bytes;
    LONGLONG time = 0;
  };
  // With mutex_ held: true (and logged) when the transform is still locked.
  bool LockedLocked(const char* call);
  void RequestInputLocked();
  void QueueSimple(MediaEventType type, HRESULT status = S_OK);
  bool StartEncoderLocked();

  // With mutex_ held: the script's failure at this input, if any (logged and sent).
  bool FailsAtInputLocked(size_t input, HRESULT* result);

  const TransformScript script_;
  const bool failing_;
  std::atomic<ULONG> references_{1};
  IMFMediaEventQueue* events_ = nullptr;
  IMFAttributes* attributes_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> log_;
  IMFMediaType* inputType_ = nullptr;
  IMFMediaType* outputType_ = nullptr;
  X264Encoder x264_;
  bool x264Open_ = false;
  std::vector<uint8_t> i420_;
  std::vector<uint8_t> firstInput_;
  std::deque<Output> outputs_;
  size_t inputsTaken_ = 0;
  int inputRequests_ = 0;
  bool emptySent_ = false;
  bool streamChanged_ = false;
  bool awaitingNewType_ = false;
  bool forceKeyFrame_ = false;
  bool failed_ = false;
};

// Registers the transform for this process only (its class object with COM, the class
// with Media Foundation's local list) as an asynchronous hardware H.264 encoder; the
// destructor takes both back. COM must be initialised on the calling thread.
class LocalEncoderRegistration {
 public:
  explicit LocalEncoderRegistration(const TransformScript& script = {});
  ~LocalEncoderRegistration();
  LocalEncoderRegistration(const LocalEncoderRegistration&) = delete;
  LocalEncoderRegistration& operator=(const LocalEncoderRegistration&) = delete;
  bool Registered() const { return registered_; }
  // The transform created last by activation (AddRef'd), null before.
  AsyncX264Transform* LastTransform();
  // How many transforms activation created.
  int Created();

 private:
  class Factory;
  Factory* factory_ = nullptr;
  DWORD cookie_ = 0;
  bool classRegistered_ = false;
  bool registered_ = false;
};

}  // namespace castora::test
