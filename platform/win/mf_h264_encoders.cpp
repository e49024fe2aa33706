/*
 * Finds out whether the system offers a hardware H.264 encoder by asking Media Foundation on a
 * separate thread and keeping the answer in a shared future. Starting the probe early spares the
 * later question some or all of the wait, since that question blocks until the answer is there.
 * Forgetting the probe makes the next call ask anew.
 */
#include "mf_h264_encoders.h"

#include <mftransform.h>

#include <atomic>
#include <future>
#include <mutex>
#include <utility>

#include "platform/hardware_h264_encoder.h"

namespace castora {

namespace {
// MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_LOCALMFT |
// MFT_ENUM_FLAG_SORTANDFILTER
constexpr UINT32 kHardwareEncoderFlags = 0x56;
static_assert(kHardwareEncoderFlags == (MFT_ENUM_FLAG_ASYNCMFT | MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_LOCALMFT |
                                        MFT_ENUM_FLAG_SORTANDFILTER));
}  // namespace

HRESULT EnumHardwareH264Encoders(IMFActivate*** activates, UINT32* count) {
  MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
  return MFTEnumEx(MFT_CATEGORY_VIDEO_ENCODER, kHardwareEncoderFlags, nullptr, &output, activates, count);
}

namespace {

std::mutex g_probeMutex;
std::shared_future<bool> g_probe;  // the answer, once asked
std::atomic<int> g_enumerations{0};

// On the probe's own thread, in the multithreaded apartment of its own.
bool AskTheSystem() {
  // Only a successful CoInitializeEx may be balanced by CoUninitialize, so the outcome is kept
  // until the end.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  bool present = false;
  if (SUCCEEDED(MFStartup(kMediaFoundationVersion, MFSTARTUP_FULL))) {
    IMFActivate** activates = nullptr;
    UINT32 count = 0;
    const HRESULT hr = EnumHardwareH264Encoders(&activates, &count);
    g_enumerations.fetch_add(1);
    // Each activation object is released apart from the array that holds it, and both must go
    // before MFShutdown.
    for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
    CoTaskMemFree(activates);
    MFShutdown();
    present = SUCCEEDED(hr) && count > 0;
  }
  if (com) CoUninitialize();
  return present;
}

std::shared_future<bool> Probe() {
  std::lock_guard<std::mutex> lock(g_probeMutex);
  // Checking and starting under one lock makes simultaneous first callers share a single probe.
  if (!g_probe.valid()) g_probe = std::async(std::launch::async, AskTheSystem).share();
  return g_probe;
}

}  // namespace

void StartHardwareEncoderProbe() { Probe(); }

bool HardwareH264EncoderPresent() { return Probe().get(); }

int HardwareEncoderEnumerations() { return g_enumerations.load(); }

void ForgetHardwareEncoderProbe() {
  std::shared_future<bool> previous;
  {
    std::lock_guard<std::mutex> lock(g_probeMutex);
    previous = std::exchange(g_probe, {});
  }
  // Waiting after the mutex is released lets other callers start a new probe while the old one
  // finishes.
  if (previous.valid()) previous.wait();
}

}  // namespace castora
