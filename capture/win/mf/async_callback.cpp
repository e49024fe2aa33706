/*
 * Gives a Media Foundation callback its COM identity and lifetime, answering for two interfaces
 * only and deleting the object with its last reference.
 */
#include "capture/win/mf/async_callback.h"

namespace castora {

STDMETHODIMP CAsyncCallback::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IMFAsyncCallback) {
    *object = static_cast<IMFAsyncCallback*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CAsyncCallback::AddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

STDMETHODIMP_(ULONG) CAsyncCallback::Release() {
  // The acquire-release order makes the other holders' writes visible before the delete.
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP CAsyncCallback::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }

}  // namespace castora
