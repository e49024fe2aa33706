/*
 * Plays a steady sine into the default output device through WASAPI in shared mode. The
 * constructor starts a thread at once, and that thread does all the COM work, from opening the
 * device to refilling its buffer. It reports through state_, where 0 is undecided, 1 playing and
 * -1 failed; Started waits on that value, and the destructor raises stop_ and joins.
 */
#include "render_tone.h"

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <chrono>
#include <cmath>

#include "audio/wasapi/com_ptr.h"
#include "audio/wasapi/mix_format.h"

namespace castora::test {
namespace {
using wasapi::ComPtr;
constexpr REFERENCE_TIME kBuffer100ns = 5000000;  // 500 ms: a busy machine's late wake-up leaves no gap
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

// The thread may run before the constructor returns. Members are built in the order of their
// declaration, so thread_ must be declared after everything Run reads.
RenderTone::RenderTone(double frequency, float amplitude)
    : frequency_(frequency), amplitude_(amplitude), thread_([this] { Run(); }) {}

RenderTone::~RenderTone() {
  stop_.store(true);
  thread_.join();
}

bool RenderTone::Started() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A failure ends the wait at once; a device still undecided after ten seconds counts as not
  // started.
  while (state_.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return state_.load() == 1;
}

void RenderTone::Run() {
  // A failed initialisation must not be paired with CoUninitialize, hence the early return.
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    state_.store(-1);
    return;
  }
  {
    // The inner block releases these pointers before CoUninitialize runs; releasing them later
    // would call into COM after it was closed.
    ComPtr<IMMDeviceEnumerator> enumerator;
    ComPtr<IMMDevice> device;
    ComPtr<IAudioClient> client;
    ComPtr<IAudioRenderClient> render;
    wasapi::CoTaskMem<WAVEFORMATEX> mix;
    LoopbackFormat format;
    UINT32 bufferFrames = 0;
    // The chain stops at the first failure, so each call uses only pointers already filled.
    // ReadMixFormat also makes sure the samples are 32-bit floats, which the cast below depends
    // on.
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                enumerator.PutVoid())) ||
        FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Put())) ||
        FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.PutVoid())) ||
        FAILED(client->GetMixFormat(mix.Put())) || !wasapi::ReadMixFormat(*mix.Get(), &format) ||
        FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kBuffer100ns, 0, mix.Get(), nullptr)) ||
        FAILED(client->GetBufferSize(&bufferFrames)) ||
        FAILED(client->GetService(__uuidof(IAudioRenderClient), render.PutVoid())) || FAILED(client->Start())) {
      state_.store(-1);
    } else {
      state_.store(1);
      uint64_t frame = 0;
      while (!stop_.load()) {
        UINT32 padding = 0;
        if (FAILED(client->GetCurrentPadding(&padding))) break;
        // Padding is what is queued but not yet played: with a buffer of 24,000 frames and 23,520
        // queued, 480 are free.
        const UINT32 free = bufferFrames - padding;
        BYTE* data = nullptr;
        if (free > 0 && SUCCEEDED(render->GetBuffer(free, &data))) {
          auto* out = reinterpret_cast<float*>(data);
          // frame runs on across buffers, so the sine has no jump where one ends and the next
          // begins.
          for (UINT32 f = 0; f < free; ++f, ++frame) {
            const float v = amplitude_ * static_cast<float>(std::sin(kTwoPi * frequency_ * static_cast<double>(frame) /
                                                                       format.sampleRate));
            for (uint32_t c = 0; c < format.channels; ++c) out[f * format.channels + c] = v;
          }
          render->ReleaseBuffer(free, 0);
        }
        Sleep(10);
      }
      client->Stop();
    }
  }
  CoUninitialize();
}

}  // namespace castora::test
