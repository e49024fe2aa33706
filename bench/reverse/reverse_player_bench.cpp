// Decode + convert + present of a 1920x1080 30 fps stream from the receiver, as the
// player does it: OpenH264, RGB24 with libswscale, upload and draw with OpenGL into a
// player window. Prints CPU milliseconds per frame for each stage and in total.
//
//   bench-reverse-player [frames]    (needs DISPLAY; scripts/run-tests style Xvfb works)
#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "reverse/my_openh264_decoder.h"
#include "reverse/qt/cd3d_display.h"
#include "reverse/qt/qt_player_ui.h"
#include "reverse/rgb24_converter.h"
#include "tools/receiver-emu/reverse/h264_test_stream.h"

namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Totals {
  double decode = 0, convert = 0, upload = 0, render = 0, wall = 0;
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
    CD3DDisplay display;
    if (!decoder.Open()) {
      done.store(true);
      return;
    }
    auto wallStart = std::chrono::steady_clock::now();
    for (const auto& unit : units) {
      double c0 = ThreadCpuMs();
      DecodedPicture picture;
      bool ok = decoder.Decode(unit.data(), static_cast<uint32_t>(unit.size()), &picture);
      double c1 = ThreadCpuMs();
      if (!ok) continue;
      if (!rgb.HasBuffer()) {
        rgb.Prepare(picture.width, picture.height);
        display.Init(window, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
        display.CreateTexture();
        display.CreateQuad();
        c1 = ThreadCpuMs();
      }
      rgb.Convert(picture);
      double c2 = ThreadCpuMs();
      display.UploadRGB(rgb.Rgb());
      double c3 = ThreadCpuMs();
      display.Render();
      double c4 = ThreadCpuMs();
      t.decode += c1 - c0;
      t.convert += c2 - c1;
      t.upload += c3 - c2;
      t.render += c4 - c3;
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
  const double total = (t.decode + t.convert + t.upload + t.render) / n;
  std::printf("reverse player, %dx%d, %d frames, %.1f kB/frame of H.264\n", kWidth, kHeight, t.frames,
              bytes / 1024.0 / units.size());
  std::printf("  decode (OpenH264)        %7.2f ms CPU/frame\n", t.decode / n);
  std::printf("  convert (swscale RGB24)  %7.2f ms CPU/frame\n", t.convert / n);
  std::printf("  upload (RGB->BGRA, GL)   %7.2f ms CPU/frame\n", t.upload / n);
  std::printf("  render (draw + swap)     %7.2f ms CPU/frame\n", t.render / n);
  std::printf("  total                    %7.2f ms CPU/frame (budget at 30 fps: 33.3 ms)\n", total);
  std::printf("  wall                     %7.2f ms/frame, %.1f frames/s possible\n", t.wall / n,
              1000.0 * n / t.wall);
  return 0;
}
