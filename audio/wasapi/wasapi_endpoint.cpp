/*
 * Finds playback devices, reads and changes their volume, mute and default role, and captures what
 * one of them plays. Connect comes first: it creates the enumerator through which device ids are
 * resolved, and without it the lookups come back empty. Calls mostly pass through Check, which
 * keeps the last failure for LastError. Changes to mute and default device go through record_, so
 * the earlier state is noted ahead of the change. A capture runs OpenLoopback, then ReadChunk and
 * ReleaseChunk in turn, then CloseLoopback, with the client, timer and held packet kept as members
 * between the calls.
 */
#include "audio/wasapi/wasapi_endpoint.h"

#include <avrt.h>
#include <propidl.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "audio/wasapi/mix_format.h"
#include "audio/wasapi/policy_config.h"
#include "platform/trace.h"
#include "platform/win/wide_text.h"
#include "shell/process_state.h"

namespace castora::wasapi {
namespace {

// REFERENCE_TIME counts units of 100 ns, so one millisecond is 10,000 of them.
constexpr LONGLONG kHundredNsPerMs = 10000;
constexpr const wchar_t* kSchedulerTask = L"Capture";
// The device's friendly name (the key the system headers declare without defining it).
constexpr PROPERTYKEY kFriendlyNameKey = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// First timer expiry at once: a relative due time below a microsecond.
constexpr LONGLONG kDueAtOnce = -1;

// The device's id, empty when it has none.
std::wstring IdOf(IMMDevice* device) {
  // GetId allocates the string with the COM task allocator. The return below copies it into a
  // wstring before the holder goes out of scope.
  CoTaskMem<wchar_t> id;
  if (FAILED(device->GetId(id.Put())) || !id.Get()) return std::wstring();
  return id.Get();
}

// The device's friendly name; false when its property store cannot be opened.
bool FriendlyNameOf(IMMDevice* device, std::wstring* name) {
  name->clear();
  ComPtr<IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(STGM_READ, store.Put()))) return false;
  PROPVARIANT value;
  PropVariantInit(&value);
  // A device without a name of the expected type still gives true, with the name left empty. Only
  // a property store that will not open gives false.
  if (SUCCEEDED(store->GetValue(kFriendlyNameKey, &value)) && value.vt == VT_LPWSTR && value.pwszVal) {
    *name = value.pwszVal;
  }
  // Frees the string value.pwszVal points to, so the name has to be copied before this.
  PropVariantClear(&value);
  return true;
}

}  // namespace

WasapiEndpoint::WasapiEndpoint() = default;

WasapiEndpoint::WasapiEndpoint(std::wstring standInCaptureEndpoint) : standIn_(std::move(standInCaptureEndpoint)) {}

// The COM interfaces must be released before CoUninitialize. Members are destroyed only after this
// body has run, which is why the enumerator is reset by hand here and the loopback and volume
// watch are closed first.
WasapiEndpoint::~WasapiEndpoint() {
  CloseLoopback();
  StopWatching();
  enumerator_.Reset();
  if (comInitialised_) CoUninitialize();
}

// A later success does not clear lastError_. Calls tested with a bare FAILED or SUCCEEDED do not
// pass here and leave no trace in it.
bool WasapiEndpoint::Check(HRESULT result) {
  if (SUCCEEDED(result)) return true;
  lastError_ = result;
  CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: Core Audio call failed: 0x%08lx\n", static_cast<unsigned long>(result));
  return false;
}

bool WasapiEndpoint::Connect() {
  if (!comInitialised_) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (!Check(init)) return false;  // also a thread already in the single-threaded model
    // Remembered so that the destructor balances exactly one successful CoInitializeEx, and a
    // second Connect does not initialise COM again.
    comInitialised_ = true;
  }
  return Check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                enumerator_.PutVoid()));
}

// Comes back null for an empty id, before Connect or when the lookup fails, so callers test the
// result before using it.
ComPtr<IMMDevice> WasapiEndpoint::Device(const std::string& id) {
  ComPtr<IMMDevice> device;
  if (enumerator_ && !id.empty()) Check(enumerator_->GetDevice(win::Widen(id).c_str(), device.Put()));
  return device;
}

bool WasapiEndpoint::DefaultDevice(std::string* id) { return DefaultFor(eConsole, id); }

bool WasapiEndpoint::DefaultFor(ERole role, std::string* id) {
  // Cleared first, so a failure leaves an empty id. SetDefaultDevice relies on this when it notes
  // the roles.
  id->clear();
  if (!enumerator_) return false;
  ComPtr<IMMDevice> device;
  if (!Check(enumerator_->GetDefaultAudioEndpoint(eRender, role, device.Put()))) return false;
  *id = win::Narrow(IdOf(device.Get()));
  return !id->empty();
}

// Gives true once the collection could be read, even when the loop skipped a device or ended
// early, so the list may be shorter than the count.
bool WasapiEndpoint::ListPlaybackDevices(std::vector<PlaybackDevice>* devices) {
  devices->clear();
  if (!enumerator_) return false;
  ComPtr<IMMDeviceCollection> collection;
  if (!Check(enumerator_->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, collection.Put()))) return false;
  UINT count = 0;
  if (!Check(collection->GetCount(&count))) return false;
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> device;
    if (FAILED(collection->Item(i, device.Put()))) continue;
    std::wstring name;
    if (!FriendlyNameOf(device.Get(), &name)) break;  // the enumeration ends here
    devices->push_back({win::Narrow(IdOf(device.Get())), win::Narrow(name)});
  }
  return true;
}

// Every role follows: call applications use the communications device. Giving the device
// back that was the default before the switch gives each role its own device back.
bool WasapiEndpoint::SetDefaultDevice(const std::string& id) {
  // Example: the roles had A, A and B, and a switch to V noted those three. A call with A then
  // matches index 0 and puts back A, A and B, where the plain path below would set A for all
  // three.
  if (record_.HasDefaults() && id == record_.DefaultsBefore()[0]) {
    const RoleDevices before = record_.DefaultsBefore();
    bool done = true;
    for (size_t i = 0; i < before.size(); ++i) {
      // An empty entry means no default was found for that role when it was noted, so there is
      // nothing to give back. ApplyDefault stands left of the && so that one failed role does not
      // keep the next ones from being tried.
      if (!before[i].empty()) done = ApplyDefault(before[i], kDefaultDeviceRoles[i]) && done;
    }
    record_.ForgetDefaults();
    return done;
  }
  // True only for the switch that creates the note. A second switch, say from V to W, keeps the
  // defaults found before V.
  const bool noted = !record_.HasDefaults();
  if (noted) {
    RoleDevices before;
    for (size_t i = 0; i < before.size(); ++i) DefaultFor(kDefaultDeviceRoles[i], &before[i]);
    record_.NoteDefaults(before);
  }
  bool console = false;
  bool any = false;
  for (ERole role : kDefaultDeviceRoles) {
    const bool done = ApplyDefault(id, role);
    if (role == eConsole) console = done;
    any = any || done;
  }
  // A switch that failed for all roles takes back only a note it made itself; one from an earlier
  // switch is still needed to undo that switch.
  if (!any && noted) record_.ForgetDefaults();  // nothing was changed
  // The console role decides the result, as it is the one DefaultDevice reports. Another role may
  // have failed although this is true.
  return console;
}

bool WasapiEndpoint::ApplyDefault(const std::string& id, ERole role) {
  const PolicyResult result = SetDefaultEndpointForRole(win::Widen(id).c_str(), role);
  if (result == PolicyResult::NoPolicyObject) {
    CASTORA_TRACE_IF(g_trace.costOfAudio, "AudioRec: no policy-configuration object\n");
  }
  return result == PolicyResult::Done;
}

uint32_t WasapiEndpoint::DevicePeriodMs(const std::string& id) {
  ComPtr<IMMDevice> device = Device(id);
  ComPtr<IAudioClient> client;
  if (!device || !Check(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.PutVoid()))) return 0;
  REFERENCE_TIME period = 0;
  if (!Check(client->GetDevicePeriod(&period, nullptr)) || period <= 0) return 0;
  // Whole milliseconds, rounded down: a period of 100,000 units gives 10 and one of 26,667 gives
  // 2. Zero also stands for a failed query.
  return static_cast<uint32_t>(period / kHundredNsPerMs);
}

bool WasapiEndpoint::CreateVirtualDevice(const std::string&, const std::string&, std::string* id) {
  id->clear();
  return false;  // a playback device comes only with a driver
}

void WasapiEndpoint::RemoveVirtualDevice() {}

// No device of Castora's own exists here: what an ended Castora's record holds is put back.
int WasapiEndpoint::RemoveLeftoverVirtualDevices() { return RestoreSoundChangesOfEndedRun(*this, record_.Path()); }

ComPtr<IAudioEndpointVolume> WasapiEndpoint::Volume(const std::string& id) {
  ComPtr<IAudioEndpointVolume> volume;
  ComPtr<IMMDevice> device = Device(id);
  if (device) Check(device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_INPROC_SERVER, nullptr, volume.PutVoid()));
  return volume;
}

bool WasapiEndpoint::GetVolume(const std::string& id, DeviceVolume* volume) {
  ComPtr<IAudioEndpointVolume> endpointVolume = Volume(id);
  if (!endpointVolume) return false;
  float scalar = 1.0f;
  BOOL muted = FALSE;
  if (!Check(endpointVolume->GetMasterVolumeLevelScalar(&scalar)) || !Check(endpointVolume->GetMute(&muted))) {
    return false;
  }
  // The caller's struct is written only after both queries succeeded, so a failure leaves it as it
  // was.
  volume->linear = scalar;
  volume->muted = muted != FALSE;
  volume->monitorCarriesVolume = false;  // the loopback hears the mix before the endpoint's volume
  return true;
}

bool WasapiEndpoint::SetMute(const std::string& id, bool muted) {
  ComPtr<IAudioEndpointVolume> endpointVolume = Volume(id);
  if (!endpointVolume) return false;
  // Read before NoteMute, as it tells AfterMute whether the device was still without a note when
  // this call began. It stays true when GetMute fails and no note is written.
  const bool noted = !record_.HasMute(id);
  BOOL before = FALSE;
  if (noted && SUCCEEDED(endpointVolume->GetMute(&before))) record_.NoteMute(id, before != FALSE);
  const bool changed = Check(endpointVolume->SetMute(muted ? TRUE : FALSE, nullptr));
  record_.AfterMute(id, muted, changed, noted);
  return changed;
}

// Changes the mute without touching record_. RestoreSoundChangesOfEndedRun gets this object as its
// target, and going through SetMute there would note the restoring itself as a new change.
bool WasapiEndpoint::ApplyMute(const std::string& id, bool muted) {
  ComPtr<IAudioEndpointVolume> endpointVolume = Volume(id);
  return endpointVolume && Check(endpointVolume->SetMute(muted ? TRUE : FALSE, nullptr));
}

void WasapiEndpoint::StopWatching() {
  if (!callback_) return;
  // Must go to the interface the callback was registered on, which is why watchedVolume_ is kept
  // until after this call.
  if (watchedVolume_) watchedVolume_->UnregisterControlChangeNotify(callback_);
  callback_->Detach();  // a notice already under way finishes first
  watchedVolume_.Reset();
  // Gives up the reference this object held since WatchVolume. With callback_ null afterwards,
  // another call returns at once.
  callback_->Release();
  callback_ = nullptr;
}

void WasapiEndpoint::WatchVolume(const std::string& id, std::function<void(const DeviceVolume&)> listener) {
  // Runs before the listener is tested, so passing an empty listener is the way to end the watch.
  // At most one device is watched at a time.
  StopWatching();
  if (!listener) return;
  ComPtr<IAudioEndpointVolume> endpointVolume = Volume(id);
  if (!endpointVolume) return;
  float scalar = 1.0f;
  // The result is not checked: if the query fails, the callback starts from 1.0.
  endpointVolume->GetMasterVolumeLevelScalar(&scalar);
  auto* callback = new IAEPVC(scalar, std::move(listener));
  if (!Check(endpointVolume->RegisterControlChangeNotify(callback))) {
    callback->Release();
    return;
  }
  watchedVolume_ = std::move(endpointVolume);
  callback_ = callback;
}

// Uses enumerator_ without a test. OpenLoopback calls it only after Device has returned a device,
// which needs the enumerator. The name must match exactly, and the first match wins.
ComPtr<IMMDevice> WasapiEndpoint::StandInDevice() {
  ComPtr<IMMDeviceCollection> collection;
  UINT count = 0;
  if (!Check(enumerator_->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.Put())) ||
      !Check(collection->GetCount(&count))) {
    return ComPtr<IMMDevice>();
  }
  for (UINT i = 0; i < count; ++i) {
    ComPtr<IMMDevice> candidate;
    std::wstring name;
    if (FAILED(collection->Item(i, candidate.Put())) || !FriendlyNameOf(candidate.Get(), &name)) continue;
    if (name == standIn_) return candidate;
  }
  return ComPtr<IMMDevice>();
}

bool WasapiEndpoint::OpenLoopback(const std::string& id, uint32_t chunkMs, LoopbackFormat* format) {
  CloseLoopback();
  ComPtr<IMMDevice> device = Device(id);
  if (!device) return false;
  DWORD streamFlags = AUDCLNT_STREAMFLAGS_LOOPBACK;
  if (!standIn_.empty()) {
    device = StandInDevice();
    if (!device) return false;
    streamFlags = 0;
  }
  if (!Check(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client_.PutVoid()))) return false;
  CoTaskMem<WAVEFORMATEX> mix;
  if (!Check(client_->GetMixFormat(mix.Put())) || !mix.Get() || !ReadMixFormat(*mix.Get(), format)) {
    CloseLoopback();
    return false;
  }
  // Kept for ReadChunk, which needs it to size the buffer of zeros for a silent packet.
  channels_ = format->channels;
  format->quietWhileIdle = true;  // the engine hands out no packet while nothing plays
  // Shared mode, the mix format unchanged, the engine's own buffer and period.
  if (!Check(client_->Initialize(AUDCLNT_SHAREMODE_SHARED, streamFlags, 0, 0, mix.Get(), nullptr)) ||
      !Check(client_->GetService(__uuidof(IAudioCaptureClient), captureClient_.PutVoid()))) {
    CloseLoopback();
    return false;
  }
  DWORD taskIndex = 0;
  // Registers the calling thread, so the thread that opens the loopback should also read and close
  // it. If this fails the handle is null and the capture goes on at normal scheduling.
  schedulerTask_ = AvSetMmThreadCharacteristicsW(kSchedulerTask, &taskIndex);
  if (!Check(client_->Reset()) || !Check(client_->Start())) {
    CloseLoopback();
    return false;
  }
  started_ = true;
  // Auto-reset: a wait that succeeds consumes the expiry, so the next wait lasts until the timer
  // fires again.
  timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = kDueAtOnce;
  // A period of 0 would make the timer fire just once, so a chunkMs of 0 is raised to 1.
  if (!timer_ || !SetWaitableTimer(timer_, &due, static_cast<LONG>(std::max<uint32_t>(chunkMs, 1)), nullptr, nullptr,
                                   FALSE)) {
    CloseLoopback();
    return false;
  }
  return true;
}

// Returns 1 with a packet, 0 when none came within waitMs, and -1 on an error, without an open
// stream or while the previous chunk is still held. The samples point into the engine's buffer or
// into silence_, so they are to be used before ReleaseChunk.
int WasapiEndpoint::ReadChunk(uint32_t waitMs, const float** samples, uint32_t* frames) {
  *samples = nullptr;
  *frames = 0;
  if (!captureClient_ || chunkHeld_) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    UINT32 next = 0;
    if (!Check(captureClient_->GetNextPacketSize(&next))) return -1;
    if (next > 0) {
      BYTE* data = nullptr;
      UINT32 count = 0;
      DWORD flags = 0;
      if (!Check(captureClient_->GetBuffer(&data, &count, &flags, nullptr, nullptr))) return -1;
      if (count > 0) {
        chunkHeld_ = true;
        heldFrames_ = count;
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
          // The engine leaves such a packet's bytes undefined: it means silence.
          silence_.assign(static_cast<size_t>(count) * channels_, 0.0f);
          *samples = silence_.data();
        } else {
          *samples = reinterpret_cast<const float*>(data);
        }
        *frames = count;
        return 1;
      }
      // A successful GetBuffer without frames is closed with a count of 0, and the loop goes on
      // waiting.
      if (!Check(captureClient_->ReleaseBuffer(0))) return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Tested after the packet query, so a waitMs of 0 still looks once. Less than a full
    // millisecond left counts as none.
    if (left <= 0) return 0;
    const DWORD waited = WaitForSingleObject(timer_, static_cast<DWORD>(left));
    // A timeout is no error here: the loop looks for a packet one last time and then returns 0.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_TIMEOUT) return -1;
  }
}

bool WasapiEndpoint::ReleaseChunk() {
  if (!captureClient_ || !chunkHeld_) return false;
  chunkHeld_ = false;
  // WASAPI wants the frame count GetBuffer gave, or 0. The exchange hands it over and clears it in
  // one step.
  return Check(captureClient_->ReleaseBuffer(std::exchange(heldFrames_, 0)));
}

// Works from any half-open state, since each part is tested before it is undone; OpenLoopback uses
// it on its failure paths. A held packet goes back while captureClient_ still exists, and the
// stream is stopped before client_ is released.
void WasapiEndpoint::CloseLoopback() {
  if (timer_) {
    CancelWaitableTimer(timer_);
    CloseHandle(timer_);
    timer_ = nullptr;
  }
  if (schedulerTask_) {
    AvRevertMmThreadCharacteristics(schedulerTask_);
    schedulerTask_ = nullptr;
  }
  if (chunkHeld_ && captureClient_) captureClient_->ReleaseBuffer(heldFrames_);
  chunkHeld_ = false;
  heldFrames_ = 0;
  if (started_ && client_) client_->Stop();
  started_ = false;
  captureClient_.Reset();
  client_.Reset();
  channels_ = 0;
}

}  // namespace castora::wasapi

namespace castora {

// One audio service per Windows session: there is no server to name.
std::unique_ptr<AudioEndpoint> CreateAudioEndpoint(const std::string&) {
  // The object is handed out unconnected; the caller has to call Connect before it can find
  // devices.
  return std::make_unique<wasapi::WasapiEndpoint>();
}

}  // namespace castora
