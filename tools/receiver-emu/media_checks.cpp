/*
 * Checks received media by decoding it, MP3 with mpg123 and H.264 with an OpenH264 library loaded
 * at run time. Each checker sets up its decoder in the constructor and keeps a null handle if that
 * fails; Feed then returns 0 and Decode false. Decode keeps a copy of the newest picture's planes,
 * LastPicture turns them into RGB when asked, and WritePpm stores such a picture. The checkers
 * hold no lock, so Decode and LastPicture on one object must not overlap.
 */
#include "tools/receiver-emu/media_checks.h"

#include <dlfcn.h>
#include <mpg123.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/openh264_library.h"

namespace castora::emu {

namespace {
std::once_flag g_mpg123Init;
}

Mp3Checker::Mp3Checker() {
  // The library is initialised once per process, before the first handle is made, however many
  // checkers exist.
  std::call_once(g_mpg123Init, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return;
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (mpg123_open_feed(h) != MPG123_OK) {
    mpg123_delete(h);
    return;
  }
  // Set only when every step has succeeded, so the destructor never deletes a handle already
  // deleted above.
  handle_ = h;
}

Mp3Checker::~Mp3Checker() {
  if (handle_) mpg123_delete(static_cast<mpg123_handle*>(handle_));
}

// Data may be cut anywhere: an incomplete frame stays in the handle until a later call brings the
// rest. The result counts the frames finished by this call alone.
int Mp3Checker::Feed(const uint8_t* data, size_t length) {
  if (!handle_) return 0;
  auto* h = static_cast<mpg123_handle*>(handle_);
  if (mpg123_feed(h, data, length) != MPG123_OK) return 0;
  int frames = 0;
  for (;;) {
    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    int rc = mpg123_decode_frame(h, &frameNumber, &audio, &bytes);
    // Reports a format and not a decoded frame, so it is not counted and the loop goes on to the
    // audio.
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(h, &rate, &channels, &encoding);
      sampleRate_ = static_cast<int>(rate);
      channels_ = channels;
      continue;
    }
    if (rc == MPG123_OK) {
      ++frames;
      continue;
    }
    break;  // MPG123_NEED_MORE or an error: wait for more data
  }
  return frames;
}

H264Checker::H264Checker() {
  std::string path = OpenH264LibraryPath();
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    error_ = "cannot load " + path;
    return;
  }
  using CreateFn = long (*)(ISVCDecoder**);
  auto create = reinterpret_cast<CreateFn>(dlsym(library_, "WelsCreateDecoder"));
  destroy_ = reinterpret_cast<void (*)(void*)>(dlsym(library_, "WelsDestroyDecoder"));
  ISVCDecoder* decoder = nullptr;
  // The tests run left to right, so create is called only when both functions were found. On
  // failure library_ stays open for the destructor to close.
  if (!create || !destroy_ || create(&decoder) != 0 || !decoder) {
    error_ = "no decoder in " + path;
    return;
  }
  SDecodingParam param{};
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  // With error concealment off, damaged data is reported as an error instead of being patched into
  // a picture.
  param.eEcActiveIdc = ERROR_CON_DISABLE;
  if (decoder->Initialize(&param) != 0) {
    destroy_(decoder);
    error_ = "decoder initialisation failed";
    return;
  }
  decoder_ = decoder;
}

H264Checker::~H264Checker() {
  // The decoder's code lives in the library, so the decoder must be gone before dlclose.
  if (decoder_) {
    auto* d = static_cast<ISVCDecoder*>(decoder_);
    d->Uninitialize();
    destroy_(d);
  }
  if (library_) dlclose(library_);
}

bool H264Checker::Decode(const uint8_t* data, size_t length) {
  // The upper bound protects the cast to int below.
  if (!decoder_ || length == 0 || length > static_cast<size_t>(INT32_MAX)) return false;
  auto* d = static_cast<ISVCDecoder*>(decoder_);
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  SBufferInfo info{};
  DECODING_STATE state = d->DecodeFrameNoDelay(data, static_cast<int>(length), planes, &info);
  // Data without a picture, such as parameter sets alone, also gives false. The members are
  // untouched up to here, so the previous picture remains available.
  if (state != dsErrorFree || info.iBufferStatus != 1 || !planes[0]) return false;
  const SSysMEMBuffer& b = info.UsrData.sSystemBuffer;
  width_ = b.iWidth;
  height_ = b.iHeight;
  y_.resize(static_cast<size_t>(width_) * height_);
  u_.resize(static_cast<size_t>(width_ / 2) * (height_ / 2));
  v_.resize(u_.size());
  // Decoder rows may be padded, so they are copied one by one. With width 1280 and stride 1344,
  // row 2 is read from offset 2688 and stored at 2560. Both chroma planes use iStride[1].
  for (int row = 0; row < height_; ++row)
    std::memcpy(&y_[static_cast<size_t>(row) * width_], planes[0] + static_cast<size_t>(row) * b.iStride[0], width_);
  for (int row = 0; row < height_ / 2; ++row) {
    std::memcpy(&u_[static_cast<size_t>(row) * (width_ / 2)], planes[1] + static_cast<size_t>(row) * b.iStride[1], width_ / 2);
    std::memcpy(&v_[static_cast<size_t>(row) * (width_ / 2)], planes[2] + static_cast<size_t>(row) * b.iStride[1], width_ / 2);
  }
  return true;
}

Picture H264Checker::LastPicture() const {
  Picture p;
  if (width_ <= 0 || height_ <= 0) return p;
  p.width = width_;
  p.height = height_;
  p.rgb.resize(static_cast<size_t>(width_) * height_ * 3);
  int halfWidth = width_ / 2;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // Integer conversion from limited-range YUV, with factors scaled by 256; adding 128 rounds
      // before the shift. Y 235 with neutral chroma gives (298 * 219 + 128) >> 8 = 255, and Y 16
      // gives 0.
      int yy = y_[static_cast<size_t>(y) * width_ + x] - 16;
      // One chroma sample serves a 2x2 block. With an odd width of 5 there are 2 samples per row,
      // so x = 4 would ask for sample 2 and is held at 1.
      size_t c = static_cast<size_t>(std::min(y / 2, height_ / 2 - 1)) * halfWidth + std::min(x / 2, halfWidth - 1);
      int uu = u_[c] - 128, vv = v_[c] - 128;
      auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
      uint8_t* out = &p.rgb[(static_cast<size_t>(y) * width_ + x) * 3];
      out[0] = clamp((298 * yy + 409 * vv + 128) >> 8);
      out[1] = clamp((298 * yy - 100 * uu - 208 * vv + 128) >> 8);
      out[2] = clamp((298 * yy + 516 * uu + 128) >> 8);
    }
  }
  return p;
}

bool WritePpm(const std::string& path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", picture.width, picture.height);
  bool ok = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size();
  // fclose comes first so that the file is closed even after a short write; its own failure, such
  // as a failed flush, also gives false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace castora::emu
