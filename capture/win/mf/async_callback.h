#pragma once
// The base of a Media Foundation completion callback: COM identity (IUnknown and
// IMFAsyncCallback), an atomic reference count starting at 1 (the object deletes itself
// when it falls to 0) and the default work queue. Invoke is the derived class's own.
#include <windows.h>
// mfapi.h before any audio header (the mingw-w64 headers clash otherwise).
#include <mfapi.h>
#include <mfobjects.h>

#include <atomic>

namespace castora {

class CAsyncCallback : public IMFAsyncCallback {
 public:
  CAsyncCallback() = default;
  CAsyncCallback(const CAsyncCallback&) = delete;
  CAsyncCallback& operator=(const CAsyncCallback&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // Default queue and flags.
  STDMETHODIMP GetParameters(DWORD* flags, DWORD* queue) override;

 protected:
  virtual ~CAsyncCallback() = default;

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace castora
