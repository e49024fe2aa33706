#include "mf_h264_encoders.h"

#include <mftransform.h>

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

bool HardwareH264EncoderPresent() {
  if (FAILED(MFStartup(kMediaFoundationVersion, MFSTARTUP_FULL))) return false;
  IMFActivate** activates = nullptr;
  UINT32 count = 0;
  const HRESULT hr = EnumHardwareH264Encoders(&activates, &count);
  for (UINT32 i = 0; i < count; ++i) activates[i]->Release();
  CoTaskMemFree(activates);
  MFShutdown();
  return SUCCEEDED(hr) && count > 0;
}

}  // namespace castora
