#pragma once
// IAEPVC: the program's IAudioEndpointVolumeCallback. Registered on the captured endpoint,
// it keeps the master volume scalar of the last notification and hands every notification
// on to a listener (the capture's volume follower). Created with one reference; deleted by
// the Release that takes the count to 0. The audio service calls OnNotify on its own
// thread: the scalar is atomic, and Detach waits for a running call before it returns.
#include <endpointvolume.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "audio/audio_endpoint.h"

namespace castora::wasapi {

class IAEPVC final : public IAudioEndpointVolumeCallback {
 public:
  using Listener = std::function<void(const DeviceVolume&)>;

  // scalar: the endpoint's master volume as read when the capture starts.
  IAEPVC(float scalar, Listener listener);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IAudioEndpointVolumeCallback: copies fMasterVolume into the scalar; the mute flag is
  // not used (the loopback hears the mix before the endpoint's mute).
  HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA notification) override;

  float Scalar() const { return scalar_.load(std::memory_order_relaxed); }
  // No listener call starts after this returns.
  void Detach();

 private:
  ~IAEPVC() = default;  // only through Release

  volatile LONG references_ = 1;  // interlocked increments and decrements only
  std::atomic<float> scalar_;
  std::mutex listenerMutex_;
  Listener listener_;
};

}  // namespace castora::wasapi
