#include "audio/wasapi/policy_config.h"

#include <mmdeviceapi.h>

#include "audio/wasapi/com_ptr.h"

namespace castora::wasapi {
namespace {

// {870AF99C-171D-4F9E-AF0D-E63DF40C2BC9}
constexpr CLSID kPolicyConfigClass = {0x870af99c, 0x171d, 0x4f9e, {0xaf, 0x0d, 0xe6, 0x3d, 0xf4, 0x0c, 0x2b, 0xc9}};
// {F8679F50-850A-41CF-9C72-430F290290C8}
constexpr IID kPolicyConfigInterface = {0xf8679f50, 0x850a, 0x41cf, {0x9c, 0x72, 0x43, 0x0f, 0x29, 0x02, 0x90, 0xc8}};

}  // namespace

// The interface's table as far as it is used: SetDefaultEndpoint is its fourteenth method,
// counting the three of IUnknown. The ten before it are not called here. Declared outside
// the unnamed namespace: the system's object implements it, and a type of internal
// linkage that nothing here derives from lets the compiler take every call on it for a
// call of the pure function (it did: each switch would have ended the program).
struct PolicyConfigInterface : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused10() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused11() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused13() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultEndpoint(const wchar_t* endpointId, ERole role) = 0;

 protected:
  ~PolicyConfigInterface() = default;
};

PolicyResult SetDefaultEndpointForRole(const wchar_t* endpointId, ERole role) {
  ComPtr<PolicyConfigInterface> policy;
  if (FAILED(CoCreateInstance(kPolicyConfigClass, nullptr, CLSCTX_ALL, kPolicyConfigInterface, policy.PutVoid()))) {
    return PolicyResult::NoPolicyObject;
  }
  return SUCCEEDED(policy->SetDefaultEndpoint(endpointId, role)) ? PolicyResult::Done : PolicyResult::Refused;
}

}  // namespace castora::wasapi
