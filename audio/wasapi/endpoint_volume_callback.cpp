/*
 * Receives endpoint volume notices through a reference-counted COM object, which stores the level
 * and passes it to a listener under a mutex. Detach takes the same mutex to drop the listener; the
 * stored level goes on following notices afterwards.
 */
#include "audio/wasapi/endpoint_volume_callback.h"

#include <utility>

namespace castora::wasapi {

IAEPVC::IAEPVC(float scalar, Listener listener) : scalar_(scalar), listener_(std::move(listener)) {}

HRESULT STDMETHODCALLTYPE IAEPVC::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IAudioEndpointVolumeCallback))) {
    AddRef();
    *object = static_cast<IAudioEndpointVolumeCallback*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE IAEPVC::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG STDMETHODCALLTYPE IAEPVC::Release() {
  // The count is kept in a local because no member may be read after the delete.
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE IAEPVC::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA notification) {
  if (!notification) return E_POINTER;
  scalar_.store(notification->fMasterVolume, std::memory_order_relaxed);
  // Held through the listener call, so the listener must not call Detach: the mutex is not
  // recursive.
  std::lock_guard<std::mutex> lock(listenerMutex_);
  if (listener_) {
    DeviceVolume volume;
    volume.linear = notification->fMasterVolume;
    volume.muted = notification->bMuted != FALSE;
    volume.monitorCarriesVolume = false;
    listener_(volume);
  }
  return S_OK;
}

void IAEPVC::Detach() {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = nullptr;
}

}  // namespace castora::wasapi
