/*
 * Turns I420 pictures into H.264 units by driving an encoder object created through functions
 * looked up in a shared library. Open creates and configures it; a null encoder_ marks the closed
 * state, in which Encode returns an empty unit and a key frame request does nothing. Encode hands
 * over the planes, walks the returned layers and files their units in table_, returning the first
 * while NextNal gives the rest. The next Encode or Close empties that table, so a picture's units
 * must be consumed before either call.
 */
#include "capture/openh264_encoder.h"

#include <cstring>

#include "platform/openh264_library.h"
#include "platform/shared_library.h"
#include "platform/trace.h"

namespace castora {
namespace {
constexpr int kStartCodeBytes = 4;
// The low five bits of the byte after the start code hold the H.264 unit type: 0x67 & 0x1F is 7, a
// sequence parameter set, and 0x6E & 0x1F is 14, a prefix unit.
constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalTypePrefix = 14;
constexpr size_t kIdrCombinedEntry = 2;
constexpr float kIntraPeriodSeconds = 5.0f;
}  // namespace

void FillOpenH264Params(SEncParamExt& p, int encodeWidth, int encodeHeight, int frameRate, int bitrate) {
  // A rate of zero or less counts as 1, which keeps the intra period at 5 pictures or more; a rate
  // of 30 gives 150.
  const float rate = static_cast<float>(frameRate > 0 ? frameRate : 1);
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = encodeWidth;
  p.iPicHeight = encodeHeight;
  p.iTargetBitrate = bitrate * 1;
  p.iRCMode = RC_BITRATE_MODE;
  p.fMaxFrameRate = rate;
  p.iSpatialLayerNum = 1;
  // The single layer carries the whole stream, so its size, rate and bitrate repeat the
  // picture-wide values.
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = encodeWidth;
  layer.iVideoHeight = encodeHeight;
  layer.fFrameRate = rate;
  layer.iSpatialBitrate = bitrate;
  layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
  p.iComplexityMode = LOW_COMPLEXITY;
  p.uiIntraPeriod = static_cast<unsigned int>(rate * kIntraPeriodSeconds);
  p.eSpsPpsIdStrategy = CONSTANT_ID;
  p.iEntropyCodingModeFlag = 0;
  p.bEnableLongTermReference = false;
  p.bEnableDenoise = false;
  p.bEnableBackgroundDetection = true;
  p.bEnableAdaptiveQuant = true;
  p.bEnableSceneChangeDetect = true;
  p.bIsLosslessLink = false;
}

bool OpenH264Encoder::Open(int encodeWidth, int encodeHeight, int frameRate, int bitrate) {
  Close();
  // Loaded on every open and never unloaded.
  void* library = LoadSharedLibrary(OpenH264LibraryPath());
  if (!library) return false;
  auto create = reinterpret_cast<CreateFn>(SharedLibrarySymbol(library, "WelsCreateSVCEncoder"));
  destroy_ = reinterpret_cast<DestroyFn>(SharedLibrarySymbol(library, "WelsDestroySVCEncoder"));
  // The order of these tests matters: create runs only once destroy_ has been found, so no encoder
  // can exist that Close is unable to destroy.
  if (!create || !destroy_ || create(&encoder_) != 0 || !encoder_) {
    encoder_ = nullptr;
    TraceWrite("create encoder err\n");
    return false;
  }
  SEncParamExt param;
  std::memset(&param, 0, sizeof param);
  // The defaults have to come first, since they would overwrite the run's own values.
  encoder_->GetDefaultParams(&param);
  FillOpenH264Params(param, encodeWidth, encodeHeight, frameRate, bitrate);
  if (encoder_->InitializeExt(&param) != 0) {
    // An encoder that refused its parameters would fail every picture; none is better.
    destroy_(encoder_);
    encoder_ = nullptr;
    return false;
  }
  int format = videoFormatI420;
  encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  width_ = encodeWidth;
  height_ = encodeHeight;
  pictureCounter_ = 0;
  return true;
}

void OpenH264Encoder::ApplyKeyFrameRequest(bool forceIdr) {
  if (forceIdr && encoder_) encoder_->ForceIntraFrame(true, -1);
}

NalUnit OpenH264Encoder::Encode(const I420Picture& input) {
  table_.Clear();
  if (!encoder_) return {};
  source_.iColorFormat = videoFormatI420;
  for (int k = 0; k < 3; ++k) {
    // Only pointers are passed, so the caller's planes must stay valid during the call and hold at
    // least the size given to Open.
    source_.pData[k] = input.planes[k];
    source_.iStride[k] = input.strides[k];
  }
  source_.iPicWidth = width_;
  source_.iPicHeight = height_;
  // The stamp is a picture number, not a time. It advances even when the picture is then skipped
  // or fails.
  source_.uiTimeStamp = pictureCounter_++;
  std::memset(&output_, 0, sizeof output_);
  if (encoder_->EncodeFrame(&source_, &output_) != 0) return {};
  if (output_.eFrameType == videoFrameTypeInvalid || output_.eFrameType == videoFrameTypeSkip) return {};
  const bool idr = output_.eFrameType == videoFrameTypeIDR;
  for (int l = 0; l < output_.iLayerNum && l < MAX_LAYER_NUM_OF_FRAME; ++l) {
    const SLayerBSInfo& layer = output_.sLayerInfo[l];
    const uint8_t* unit = layer.pBsBuf;
    // A layer's units lie back to back in one buffer and only their lengths are listed, so unit
    // must advance on every path through this loop, including the one that drops a prefix unit.
    for (int k = 0; k < layer.iNalCount; ++k) {
      const int length = layer.pNalLengthInByte[k];
      if (length > kStartCodeBytes && (unit[kStartCodeBytes] & kNalTypeMask) == kNalTypePrefix) {
        unit += length;
        continue;
      }
      // With both parameter sets listed, the next unit of an IDR picture is stored behind copies
      // of them: 12 + 8 + 5000 bytes become one entry of 5020. The buffer only grows, so later key
      // pictures rarely allocate.
      if (idr && table_.Count() == kIdrCombinedEntry) {
        const NalUnit& sps = table_.Entry(0);
        const NalUnit& pps = table_.Entry(1);
        const size_t total = size_t{sps.size} + pps.size + static_cast<size_t>(length);
        if (idrUnit_.size() < total) idrUnit_.resize(total);
        std::memcpy(idrUnit_.data(), sps.data, sps.size);
        std::memcpy(idrUnit_.data() + sps.size, pps.data, pps.size);
        std::memcpy(idrUnit_.data() + sps.size + pps.size, unit, static_cast<size_t>(length));
        table_.Add(idrUnit_.data(), static_cast<uint32_t>(total));
      } else if (length > 0) {
        table_.Add(unit, static_cast<uint32_t>(length));
      }
      unit += length;
    }
  }
  if (table_.Count() == 0) return {};
  return table_.First();
}

void OpenH264Encoder::Close() {
  table_.Clear();
  if (encoder_) {
    // Clearing encoder_ afterwards makes a repeated Close harmless, which the destructor and Open
    // rely on.
    encoder_->Uninitialize();
    destroy_(encoder_);
    encoder_ = nullptr;
  }
  pictureCounter_ = 0;
}

std::unique_ptr<VideoEncoder> MakeOpenH264Encoder() { return std::make_unique<OpenH264Encoder>(); }

}  // namespace castora
