// MP3 encode cost: CPU milliseconds per second of stereo audio, through the encoder
// thread as a run uses it (PCM queue in, MP3 queue out), with 10 ms capture chunks at
// 44,100 Hz and at 48,000 Hz (the second is resampled by the encoder). The signal is made
// beforehand, so the process CPU time of the run is the encoder's plus two queue hand-overs.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/mp3_encoder.h"

namespace {

constexpr uint32_t kSeconds = 30;
constexpr uint32_t kChunkMs = 10;

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Music-like content: two tones and a little noise, so the encoder has work to do.
std::vector<float> Signal(uint32_t rate) {
  std::vector<float> stereo(static_cast<size_t>(rate) * kSeconds * 2);
  uint32_t seed = 1;
  for (size_t t = 0; t < stereo.size() / 2; ++t) {
    seed = seed * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.05;
    const double x = 0.3 * std::sin(2 * M_PI * 440.0 * t / rate) + 0.2 * std::sin(2 * M_PI * 3300.0 * t / rate);
    stereo[2 * t] = static_cast<float>(x + noise);
    stereo[2 * t + 1] = static_cast<float>(x - noise);
  }
  return stereo;
}

void Measure(uint32_t rate) {
  using namespace castora;
  const std::vector<float> signal = Signal(rate);
  DataPacketQueue pcm(8);
  DataPacketQueue mp3(8);
  std::atomic<size_t> frames{0};
  std::atomic<size_t> bytes{0};

  const double cpuStart = ProcessCpuMs();
  const auto wallStart = std::chrono::steady_clock::now();
  Pcm2Mp3_Initialize();
  Pcm2Mp3_BindQueues(&pcm, &mp3);
  Pcm2Mp3_Start();
  std::thread consumer([&] {
    for (;;) {
      DataPacket* p = nullptr;
      mp3.BeginRead(&p);
      if (!p) {
        if (mp3.IsStopped()) return;
        continue;
      }
      frames.fetch_add(1);
      bytes.fetch_add(p->length);
      mp3.EndRead();
    }
  });
  const uint32_t chunkFrames = rate * kChunkMs / 1000;
  const uint32_t chunkBytes = chunkFrames * 2 * sizeof(float);
  for (uint32_t c = 0; c < kSeconds * 1000 / kChunkMs; ++c) {
    DataPacket* p = nullptr;
    pcm.BeginWrite(&p);
    if (!p || !p->Reserve(chunkBytes)) break;
    std::memcpy(p->data, signal.data() + static_cast<size_t>(c) * chunkFrames * 2, chunkBytes);
    p->length = chunkBytes;
    p->param1 = static_cast<int32_t>(chunkFrames);
    p->param2 = static_cast<int32_t>(rate);
    p->timestamp = static_cast<int32_t>(c * kChunkMs + 1);
    pcm.CommitWrite();
  }
  while (pcm.FilledCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Pcm2Mp3_Stop();
  consumer.join();
  Pcm2Mp3_Release();
  const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpuMs = ProcessCpuMs() - cpuStart;
  std::printf("  input %5u Hz: %6.2f CPU ms per audio second  (%.0f x real time on one core; %zu frames, %.1f kbit/s)\n",
              rate, cpuMs / kSeconds, kSeconds * 1000.0 / wallMs, frames.load(),
              static_cast<double>(bytes.load()) * 8 / 1000 / kSeconds);
}

}  // namespace

int main() {
  std::printf("MP3 encode, %u s of stereo in %u ms chunks (128 kbit/s joint stereo, quality 3)\n", kSeconds, kChunkMs);
  Measure(44100);
  Measure(48000);
  return 0;
}
