// Decode + convert + present of a 1920x1080 30 fps stream from the receiver, as the
// player does it: OpenH264, RGB24 with libswscale, upload and draw with OpenGL into a
// player window. Prints CPU milliseconds per frame for each stage and in total.
//
//   bench-reverse-player [frames]    (needs DISPLAY; scripts/run-tests style Xvfb works)
// It opens no network connection; like every program here it may be run through
// scripts/in-netns (loopback-only network namespace).
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "reverse/my_openh264_decoder.h"
#include "reverse/qt/gl_presenter.h"
#include "reverse/qt/qt_player_ui.h"
#include "reverse/rgb24_converter.h"
#include "tools/receiver-emu/reverse/h264_test_stream.h"

namespace {

double ClockMs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU of the player thread, CPU of the whole process (the GL driver's own threads
// included) and wall time, for one stage.
struct Stage {
  double thread = 0, process = 0, wall = 0;
};

struct Mark {
  double thread, process, wall;
  static Mark Now() {
    return {ClockMs(CLOCK_THREAD_CPUTIME_ID), ClockMs(CLOCK_PROCESS_CPUTIME_ID),
            ClockMs(CLOCK_MONOTONIC)};
  }
  void AddTo(Stage& s, const Mark& end) const {
    s.thread += end.thread - thread;
    s.process += end.process - process;
    s.wall += end.wall - wall;
  }
};

struct Totals {
  Stage decode, convert, upload, render;
  double wall = 0;
  int frames = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace castora;
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 150;
  constexpr int kWidth = 1920, kHeight = 1080, kFps = 30;

  std::fprintf(stderr, "encoding %d frames of %dx%d with x264...\n", frames, kWidth, kHeight);
  std::vector<std::vector<uint8_t>> units;
  {
    emu::H264TestStream stream;
    if (!stream.Open(kWidth, kHeight, kFps)) return 1;
    std::vector<uint8_t> unit;
    while (static_cast<int>(units.size()) < frames && stream.EncodeNext(&unit))
      if (!unit.empty()) units.push_back(unit);
  }
  size_t bytes = 0;
  for (const auto& u : units) bytes += u.size();

  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no DISPLAY: the presenter needs an X server\n");
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "xcb", 0);
  QGuiApplication app(argc, argv);
  QtPlayerUi ui;
  auto window = ui.CreatePlayerWindow(PlayerWindowVariant::kFullScreen, nullptr);
  window->SetPlacementHidden({0, 0, kWidth, kHeight});
  window->ShowInForeground();

  Totals t;
  std::atomic<bool> done{false};
  std::thread player([&] {
    MyOpenH264Decoder decoder;
    Rgb24Converter rgb;
    GlPresenter display;
    if (!decoder.Open()) {
      done.store(true);
      return;
    }
    auto wallStart = std::chrono::steady_clock::now();
    for (const auto& unit : units) {
      Mark m0 = Mark::Now();
      DecodedPicture picture;
      bool ok = decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &picture);
      Mark m1 = Mark::Now();
      if (!ok) continue;
      if (!rgb.HasBuffer()) {  // set-up of the picture size, once: not counted
        rgb.Prepare(picture.width, picture.height);
        display.Init(window, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
        display.CreateTexture();
        display.CreateQuad();
        m0.AddTo(t.decode, m1);
        m1 = Mark::Now();
      } else {
        m0.AddTo(t.decode, m1);
      }
      rgb.Convert(picture);
      Mark m2 = Mark::Now();
      display.UploadRGB(rgb.Rgb());
      Mark m3 = Mark::Now();
      display.Render();
      Mark m4 = Mark::Now();
      m1.AddTo(t.convert, m2);
      m2.AddTo(t.upload, m3);
      m3.AddTo(t.render, m4);
      ++t.frames;
    }
    t.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
    display.ReleaseAll();
    done.store(true);
  });
  while (!done.load()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  player.join();
  if (t.frames == 0) {
    std::fprintf(stderr, "nothing decoded\n");
    return 1;
  }
  const double n = t.frames;
  std::printf("reverse player, %dx%d, %d frames, %.1f kB/frame of H.264\n", kWidth, kHeight, t.frames,
              bytes / 1024.0 / units.size());
  std::printf("  ms per frame               player-thread CPU   process CPU   wall\n");
  auto row = [&](const char* name, const Stage& s) {
    std::printf("  %-26s %10.2f %15.2f %8.2f\n", name, s.thread / n, s.process / n, s.wall / n);
  };
  row("decode (OpenH264)", t.decode);
  row("convert (swscale RGB24)", t.convert);
  row("upload (RGB->BGRA, GL)", t.upload);
  row("render (draw + swap)", t.render);
  Stage all;
  for (const Stage* s : {&t.decode, &t.convert, &t.upload, &t.render}) {
    all.thread += s->thread;
    all.process += s->process;
    all.wall += s->wall;
  }
  row("total", all);
  std::printf("  budget at 30 fps: 33.3 ms; %.1f frames/s possible by wall time\n", 1000.0 * n / t.wall);
  return 0;
}
