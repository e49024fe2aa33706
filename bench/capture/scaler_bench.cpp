// The roads for scaled frames side by side: the own one-pass cubic conversion,
// libswscale's bicubic mode, and libyuv's ARGB scaling (box and bilinear filters)
// followed by its ARGB to I420 conversion. For each case of screen and stream size it
// prints the CPU milliseconds per frame of each road and, per plane, the PSNR of each
// against a high-quality reference of the same scaling (libswscale Lanczos with accurate
// rounding) on a desktop with text and on fine detail.
//
//   bench-scaler [FRAMES]
#include <libyuv.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "capture/scaled_picture_converter.h"
#include "capture_test_support.h"
#include "natural_pictures.h"

namespace castora {
namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Planes {
  Planes(int w, int h) : width(w), height(h) {
    for (int k = 0; k < 3; ++k) {
      const int pw = k ? (w + 1) / 2 : w, ph = k ? (h + 1) / 2 : h;
      storage[k].assign(static_cast<size_t>(pw) * ph, 0);
      picture.planes[k] = storage[k].data();
      picture.strides[k] = pw;
    }
  }
  int width, height;
  std::vector<uint8_t> storage[3];
  I420Picture picture;
};

// One road: prepared once for a case, then converting frames.
struct Road {
  std::string name;
  std::function<void(const test::BgraPicture&, Planes&)> convert;
};

std::vector<Road> Roads(int sw, int sh, int w, int h) {
  auto own = std::make_shared<ScaledPictureConverter>();
  own->Prepare(sw, sh, w, h);
  auto sws = std::shared_ptr<SwsContext>(sws_getContext(sw, sh, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                                        nullptr, nullptr, nullptr),
                                         sws_freeContext);
  auto scaled = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * h * 4);
  auto libyuvRoad = [scaled](libyuv::FilterMode filter) {
    return [scaled, filter](const test::BgraPicture& in, Planes& out) {
      // libyuv's ARGB is B, G, R, A in memory, the captured frame's order.
      libyuv::ARGBScale(in.pixels.data(), in.width * 4, in.width, in.height, scaled->data(), out.width * 4, out.width,
                        out.height, filter);
      libyuv::ARGBToI420(scaled->data(), out.width * 4, out.picture.planes[0], out.picture.strides[0],
                         out.picture.planes[1], out.picture.strides[1], out.picture.planes[2], out.picture.strides[2],
                         out.width, out.height);
    };
  };
  return {
      {"own cubic", [own](const test::BgraPicture& in, Planes& out) { own->Convert(in.pixels.data(), out.picture); }},
      {"libswscale bicubic",
       [sws](const test::BgraPicture& in, Planes& out) {
         const uint8_t* const planes[1] = {in.pixels.data()};
         const int strides[1] = {in.width * 4};
         sws_scale(sws.get(), planes, strides, 0, in.height, out.picture.planes, out.picture.strides);
       }},
      {"libyuv box", libyuvRoad(libyuv::kFilterBox)},
      {"libyuv bilinear", libyuvRoad(libyuv::kFilterBilinear)},
  };
}

Planes Reference(const test::BgraPicture& in, int w, int h) {
  Planes out(w, h);
  SwsContext* context = sws_getContext(in.width, in.height, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_YUV420P,
                                       SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  const uint8_t* const planes[1] = {in.pixels.data()};
  const int strides[1] = {in.width * 4};
  sws_scale(context, planes, strides, 0, in.height, out.picture.planes, out.picture.strides);
  sws_freeContext(context);
  return out;
}

double Psnr(const Planes& a, const Planes& b, int k) {
  return test::PsnrDb(a.storage[k].data(), a.picture.strides[k], b.storage[k].data(), b.picture.strides[k],
                      a.picture.strides[k], static_cast<int>(a.storage[k].size()) / a.picture.strides[k]);
}

void RunCase(int sw, int sh, int w, int h, int frames) {
  std::printf("%dx%d -> %dx%d\n", sw, sh, w, h);
  const test::BgraPicture desktop = test::DesktopPicture(sw, sh);
  const test::BgraPicture fine = test::FineDetailPicture(sw, sh);
  const Planes desktopReference = Reference(desktop, w, h), fineReference = Reference(fine, w, h);
  for (const Road& road : Roads(sw, sh, w, h)) {
    Planes out(w, h);
    road.convert(desktop, out);  // warm-up
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
      const double start = CpuMs();
      road.convert(desktop, out);
      times.push_back(CpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    const double desktopY = Psnr(out, desktopReference, 0), desktopU = Psnr(out, desktopReference, 1),
                 desktopV = Psnr(out, desktopReference, 2);
    road.convert(fine, out);
    std::printf("  %-20s cpu_ms_p50=%6.2f  desktop Y/U/V %5.2f %5.2f %5.2f dB  fine detail Y/U/V %5.2f %5.2f %5.2f dB\n",
                road.name.c_str(), times[times.size() / 2], desktopY, desktopU, desktopV,
                Psnr(out, fineReference, 0), Psnr(out, fineReference, 1), Psnr(out, fineReference, 2));
  }
}

}  // namespace
}  // namespace castora

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  castora::RunCase(3840, 2160, 1920, 1080, frames);
  castora::RunCase(2560, 1440, 1920, 1080, frames);
  castora::RunCase(1920, 1080, 1280, 720, frames);
  return 0;
}
