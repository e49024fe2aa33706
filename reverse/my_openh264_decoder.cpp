/*
 * Drives an OpenH264 decoder through library functions looked up at run time. Open gets the
 * library, its two functions and the decoder in turn and keeps each one it obtained, so a later
 * Open resumes from there. Decode needs a successful Open and hands out pointers to the decoder's
 * own planes, not copies. Close gives up the decoder only, which lets Open create another without
 * loading again.
 */
#include "reverse/my_openh264_decoder.h"

#include <wels/codec_api.h>

#include <cerrno>
#include <cstring>

#include "platform/openh264_library.h"
#include "platform/shared_library.h"
#include "platform/trace.h"

namespace castora {
namespace {
constexpr unsigned char kAllLayers = 255;
constexpr int kBufferStatusPicture = 1;
}  // namespace

// The decoder's code lives in the library, so it must be destroyed before the unload.
MyOpenH264Decoder::~MyOpenH264Decoder() {
  Close();
  UnloadSharedLibrary(library_);
}

bool MyOpenH264Decoder::Open() {
  if (!library_) {
    library_ = LoadSharedLibrary(OpenH264LibraryPath());
    if (!library_) {
      TraceF("LoadLib err=%d\n", SharedLibraryLoadError());
      return false;
    }
  }
  // Both functions are kept or neither, so a decoder is never created without the means to destroy
  // it.
  if (!create_ || !destroy_) {
    create_ = reinterpret_cast<CreateFn>(SharedLibrarySymbol(library_, "WelsCreateDecoder"));
    destroy_ = reinterpret_cast<DestroyFn>(SharedLibrarySymbol(library_, "WelsDestroyDecoder"));
    if (!create_ || !destroy_) {
      create_ = nullptr;
      destroy_ = nullptr;
      TraceF("LoadLib err=%d\n", ENOENT);
      return false;
    }
  }
  if (!decoder_) {
    if (create_(&decoder_) != 0 || !decoder_) {
      decoder_ = nullptr;
      TraceF("create encoder err\n");
      return false;
    }
  }
  SDecodingParam param;
  std::memset(&param, 0, sizeof(param));
  param.pFileNameRestructed = nullptr;
  param.uiCpuLoad = 0;
  param.uiTargetDqLayer = kAllLayers;
  param.eEcActiveIdc = ERROR_CON_FRAME_COPY_CROSS_IDR;
  param.bParseOnly = false;
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_DEFAULT;
  // A decoder that fails to initialise is destroyed at once: HasDecoder then reports false and
  // Decode refuses data.
  if (decoder_->Initialize(&param) != 0) {
    decoder_->Uninitialize();
    destroy_(decoder_);
    decoder_ = nullptr;
    TraceF("decoder_->Initialize err\n");
    return false;
  }
  planes_[0] = planes_[1] = planes_[2] = nullptr;
  return true;
}

bool MyOpenH264Decoder::Decode(const uint8_t* data, uint32_t length, DecodedPicture* picture) {
  // The library takes the length as a signed int, hence the upper limit.
  if (!decoder_ || !data || length == 0 || length > 0x7fffffffu) return false;
  SBufferInfo info;
  std::memset(&info, 0, sizeof(info));
  DECODING_STATE state =
      decoder_->DecodeFrameNoDelay(data, static_cast<int>(length), planes_, &info);
  if (state != dsErrorFree) {
    TraceF("Decode, openH264 decoding fails with error %d\n", static_cast<int>(state));
    return false;
  }
  // A unit may decode without error yet complete no picture; that is not traced.
  if (info.iBufferStatus != kBufferStatusPicture) return false;
  picture->width = info.UsrData.sSystemBuffer.iWidth;
  picture->height = info.UsrData.sSystemBuffer.iHeight;
  picture->yStride = info.UsrData.sSystemBuffer.iStride[0];
  picture->uvStride = info.UsrData.sSystemBuffer.iStride[1];
  for (int i = 0; i < 3; ++i) picture->planes[i] = info.pDst[i];
  return picture->planes[0] && picture->planes[1] && picture->planes[2];
}

void MyOpenH264Decoder::Close() {
  if (decoder_) {
    decoder_->Uninitialize();
    if (destroy_) destroy_(decoder_);
    decoder_ = nullptr;
  }
  planes_[0] = planes_[1] = planes_[2] = nullptr;
}

}  // namespace castora
