// The mirroring pipeline under load: capture -> conversion -> encoding -> a reader that
// drains the NAL queue like the sender does. Prints one line of figures.
//
//   bench-pipeline [--source x11|gdi|pattern] [--seconds N] [--fps F]
//                  [--encoder x264|openh264] [--res-code C] [--scaler own|libswscale]
//                  [--pattern-size WxH]
// The screen source is the system's own: x11 on Linux, gdi on Windows.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/capture/process_figures.h"
#include "bench/capture/screen_source.h"
#include "capture/capture_platform.h"
#include "capture/encoder_front_end.h"
#include "capture/mirroring_run.h"
#include "capture/pattern_capture.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {
namespace {

// The steady clock does not jump when the system time is set, so differences between two readings
// stay valid.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Samples written by one thread into storage reserved before the run.
class Samples {
 public:
  // Sized, not just reserved, so that Add writes into existing elements and allocates nothing
  // during the run, which would count in allocs_per_frame.
  explicit Samples(size_t capacity) { values_.resize(capacity); }
  void Add(double v) {
    const size_t i = count_.load(std::memory_order_relaxed);
    // Once the storage is full, further samples are dropped.
    if (i < values_.size()) {
      values_[i] = v;
      // Stored with release order after the value, so a thread that reads the new count also sees
      // the sample it covers.
      count_.store(i + 1, std::memory_order_release);
    }
  }
  double Percentile(double p) {
    const size_t n = count_.load();
    if (n == 0) return 0;
    // Sorts a copy, and only the part filled so far.
    std::vector<double> sorted(values_.begin(), values_.begin() + static_cast<long>(n));
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank, with the 0.5 rounding to the closest index. With 100 samples, p = 0.99 gives
    // 98.01 + 0.5, so index 98; with 5 samples, p = 0.5 gives index 2, the middle one.
    return sorted[std::min(n - 1, static_cast<size_t>(p * static_cast<double>(n - 1) + 0.5))];
  }

 private:
  std::vector<double> values_;
  std::atomic<size_t> count_{0};
};

struct Measurements {
  explicit Measurements(size_t capacity)
      : capture(capacity), captureCpu(capacity), convert(capacity), encode(capacity), encoderCpu(capacity),
        latency(capacity) {}
  // Gates the samples: frames captured or encoded during warm-up and shutdown pass through without
  // being counted.
  std::atomic<bool> recording{false};
  std::atomic<uint64_t> frames{0};
  Samples capture;
  Samples captureCpu;  // the capture thread's own CPU time (the conversion when it is done there)
  Samples convert;
  Samples encode;
  Samples encoderCpu;  // the encoder thread's CPU time per frame
  double encoderCpuBefore = 0;  // its CPU time at the previous frame (encoder thread only)
  Samples latency;
  // Capture start of the frame each raw packet holds (the frame queue has 4 packets).
  struct Start {
    // Null marks a slot not yet taken. Packets are told apart by address, so a slot serves the
    // same packet again each time the queue reuses it.
    std::atomic<const DataPacket*> packet{nullptr};
    std::atomic<int64_t> ns{0};
  } starts[8];
};

// The callbacks use this without a null test, so Run sets it before the pipeline starts and clears
// it after the pipeline has stopped.
Measurements* g_measure = nullptr;

// Times the capture of an inner back end and remembers when each frame's capture began.
class TimedBackend : public CaptureBackend {
 public:
  explicit TimedBackend(std::unique_ptr<CaptureBackend> inner) : inner_(std::move(inner)) {}
  const char* Name() const override { return inner_->Name(); }
  bool Initialize() override { return inner_->Initialize(); }
  void Release() override { inner_->Release(); }
  int Capture(DataPacket& packet) override {
    const int64_t start = NowNs();
    const double cpuStart = bench::ThreadCpuSeconds();
    const int result = inner_->Capture(packet);
    // Only a delivered frame is timed; a call with another result leaves neither a start time nor
    // a sample.
    if (result == kCaptureFrame) {
      for (auto& slot : g_measure->starts) {
        const DataPacket* p = slot.packet.load();
        // Takes the slot that already belongs to this packet or else the first free one. Slots
        // fill from the front, so a free slot means the packet has none yet.
        if (p == &packet || p == nullptr) {
          // The time is stored before the address, so that whoever finds the packet in a newly
          // taken slot also finds its start time.
          slot.ns.store(start);
          slot.packet.store(&packet);
          break;
        }
      }
      // The start time above is stored even during warm-up, so a frame captured just before
      // recording begins can still give a latency.
      if (g_measure->recording.load()) {
        g_measure->capture.Add(static_cast<double>(NowNs() - start) / 1e6);
        g_measure->captureCpu.Add((bench::ThreadCpuSeconds() - cpuStart) * 1e3);
      }
    }
    return result;
  }

 private:
  std::unique_ptr<CaptureBackend> inner_;
};

class TimedPlatform : public CapturePlatform {
 public:
  // Wraps both kinds of back end, so the timing holds whichever one the pipeline picks. A null
  // from the inner platform stays null and is not hidden behind a wrapper.
  explicit TimedPlatform(std::shared_ptr<CapturePlatform> inner) : inner_(std::move(inner)) {}
  std::vector<ScreenRect> MonitorRects() override { return inner_->MonitorRects(); }
  ScreenRect DesktopRect() override { return inner_->DesktopRect(); }
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& c) override {
    auto b = inner_->CreateFastBackend(c);
    return b ? std::make_unique<TimedBackend>(std::move(b)) : nullptr;
  }
  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& c) override {
    auto b = inner_->CreateFallbackBackend(c);
    return b ? std::make_unique<TimedBackend>(std::move(b)) : nullptr;
  }

 private:
  std::shared_ptr<CapturePlatform> inner_;
};

// Runs on the encoder thread after a frame. The CPU cost of a frame is the thread's CPU time since
// the previous call: readings of 1.200 s and 1.204 s give 4 ms.
void OnFrameEncoded(void*, const EncodeStageTimes& t) {
  Measurements& m = *g_measure;
  const int64_t now = NowNs();
  const double cpu = bench::ThreadCpuSeconds();
  const double cpuBefore = m.encoderCpuBefore;
  // Updated ahead of the recording test, so the first recorded frame is measured against the last
  // warm-up frame and not against a distant reading. A previous value of 0 means there was no
  // earlier frame to compare with.
  m.encoderCpuBefore = cpu;
  if (!m.recording.load() || cpuBefore == 0) return;
  m.encoderCpu.Add((cpu - cpuBefore) * 1e3);
  m.frames.fetch_add(1);
  m.convert.Add(static_cast<double>(t.convertNs) / 1e6);
  m.encode.Add(static_cast<double>(t.encodeNs) / 1e6);
  for (auto& slot : m.starts) {
    // Latency runs from the start of the capture call to this callback. A frame whose packet has
    // no slot adds no latency sample but still counts as a frame.
    if (slot.packet.load() == t.frame) {
      m.latency.Add(static_cast<double>(now - slot.ns.load()) / 1e6);
      break;
    }
  }
}

struct Options {
  std::string source = "pattern";
  int seconds = 10;
  int fps = 60;
  std::string encoder = "x264";
  int resCode = 0;
  std::string scaler = "own";
  int patternWidth = 1920;
  int patternHeight = 1080;
};

// Options come as name and value pairs, so a name without a value fails, as does an unknown name.
// atoi turns text into 0, which the final check rejects for seconds and fps but accepts for the
// res code.
bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return false;
    if (a == "--source") o.source = v;
    else if (a == "--seconds") o.seconds = std::atoi(v);
    else if (a == "--fps") o.fps = std::atoi(v);
    else if (a == "--encoder") o.encoder = v;
    else if (a == "--res-code") o.resCode = std::atoi(v);
    else if (a == "--scaler") o.scaler = v;
    else if (a == "--pattern-size") {
      if (std::sscanf(v, "%dx%d", &o.patternWidth, &o.patternHeight) != 2) return false;
    }
    else return false;
    // Steps over the value; the loop's own increment then moves to the next name.
    ++i;
  }
  return (o.source == bench::kScreenSourceName || o.source == "pattern") &&
         (o.encoder == "x264" || o.encoder == "openh264") &&
         (o.scaler == "own" || o.scaler == "libswscale") && o.seconds > 0 && o.fps > 0 && o.patternWidth > 0 &&
         o.patternHeight > 0;
}

int Run(const Options& o) {
  SetTraceSink([](std::string_view) {});  // the figures line is the only output
  // Room for twice the expected frames plus five spare seconds: 60 fps over 10 s gives 60 * 15 * 2
  // = 1800 samples per series.
  const size_t capacity = static_cast<size_t>(o.fps) * static_cast<size_t>(o.seconds + 5) * 2;
  auto measure = std::make_unique<Measurements>(capacity);
  g_measure = measure.get();
  std::shared_ptr<CapturePlatform> inner =
      o.source == bench::kScreenSourceName ? bench::MakeScreenSource()
                        : std::make_shared<PatternCapturePlatform>(
                              std::vector<ScreenRect>{ScreenRect{0, 0, o.patternWidth, o.patternHeight}});
  // The platform, the settings and the stage observer are in place before the pipeline starts, so
  // its first back end is already a timed one.
  SetCapturePlatform(std::make_shared<TimedPlatform>(inner));
  g_settings.encoderKind = o.encoder == "openh264" ? kEncoderOpenH264 : kEncoderX264;
  g_settings.drawCursorAtStart = 0;
  E2S_SetStageObserver(OnFrameEncoded, nullptr);
  E2S_SetScaledConversion(o.scaler == "libswscale" ? ScaledConversion::kLibswscaleBicubic : ScaledConversion::kOwnCubic);

  MDS_Initialize_Transmitting(false, o.fps, 8'000'000, o.resCode);
  DataPacketQueue* nals = MDS_NalQueue();
  std::atomic<bool> reading{true};
  std::thread reader([&] {
    while (reading.load()) {
      DataPacket* p = nullptr;
      nals->BeginRead(&p);
      // A null packet ends the reader, as does the reading flag once a read has returned.
      if (!p) break;
      nals->EndRead();
    }
  });

  std::this_thread::sleep_for(std::chrono::seconds(2));  // warm-up: buffers reach their size
  // The starting figures are taken after the warm-up, so start-up allocations and CPU time stay
  // out of the per-frame values.
  const uint64_t allocsStart = bench::AllocationsSoFar();
  const double cpuStart = bench::CpuSeconds();
  const int64_t wallStart = NowNs();
  measure->recording = true;
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  measure->recording = false;
  const double cpu = bench::CpuSeconds() - cpuStart;
  const double wall = static_cast<double>(NowNs() - wallStart) / 1e9;
  const uint64_t allocs = bench::AllocationsSoFar() - allocsStart;
  const uint64_t frames = measure->frames.load();

  // The order matters: the pipeline is stopped and the reader joined before the queues are
  // released, because the reader still uses nals until it ends.
  reading = false;
  MDS_Stop_Transmitting();
  reader.join();
  MDS_Release_Queues();
  E2S_SetStageObserver(nullptr, nullptr);

  // With no frames the per-frame figures come out as 0 instead of dividing by zero. Otherwise 3 s
  // of CPU time over 600 frames gives 3 * 1000 / 600 = 5 ms each.
  const double perFrame = frames ? 1.0 / static_cast<double>(frames) : 0.0;
  std::printf(
      "pipeline: fps=%.1f cpu_ms_per_frame=%.2f capture_ms_p50=%.2f capture_cpu_ms_p50=%.2f convert_ms_p50=%.2f "
      "encode_ms_p50=%.2f encoder_cpu_ms_p50=%.2f latency_ms_p50=%.2f latency_ms_p99=%.2f rss_mb=%.1f "
      "allocs_per_frame=%.2f\n",
      static_cast<double>(frames) / wall, cpu * 1000.0 * perFrame, measure->capture.Percentile(0.5),
      measure->captureCpu.Percentile(0.5), measure->convert.Percentile(0.5), measure->encode.Percentile(0.5),
      measure->encoderCpu.Percentile(0.5), measure->latency.Percentile(0.5),
      measure->latency.Percentile(0.99), bench::PeakMemoryMb(), static_cast<double>(allocs) * perFrame);
  g_measure = nullptr;
  // A run that encoded nothing while recording exits with 1, so a script can tell it from a slow
  // one; main uses 2 for bad arguments.
  return frames > 0 ? 0 : 1;
}

}  // namespace
}  // namespace castora

int main(int argc, char** argv) {
  castora::Options options;
  if (!castora::Parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench-pipeline [--source %s|pattern] [--seconds N] [--fps F] "
                 "[--encoder x264|openh264] [--res-code C] [--scaler own|libswscale] [--pattern-size WxH]\n",
                 castora::bench::kScreenSourceName);
    return 2;
  }
  return castora::Run(options);
}
