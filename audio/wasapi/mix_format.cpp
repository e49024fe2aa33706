#include "audio/wasapi/mix_format.h"

#include <ks.h>
#include <ksmedia.h>

namespace castora::wasapi {
namespace {

constexpr WORD kFloatBits = 32;
constexpr DWORD kMaskBits = 18;  // SPEAKER_FRONT_LEFT .. SPEAKER_TOP_BACK_RIGHT

ChannelSide SideOfSpeaker(DWORD speaker) {
  switch (speaker) {
    case SPEAKER_FRONT_LEFT:
    case SPEAKER_BACK_LEFT:
    case SPEAKER_FRONT_LEFT_OF_CENTER:
    case SPEAKER_SIDE_LEFT:
    case SPEAKER_TOP_FRONT_LEFT:
    case SPEAKER_TOP_BACK_LEFT:
      return ChannelSide::Left;
    case SPEAKER_FRONT_RIGHT:
    case SPEAKER_BACK_RIGHT:
    case SPEAKER_FRONT_RIGHT_OF_CENTER:
    case SPEAKER_SIDE_RIGHT:
    case SPEAKER_TOP_FRONT_RIGHT:
    case SPEAKER_TOP_BACK_RIGHT:
      return ChannelSide::Right;
    case SPEAKER_LOW_FREQUENCY:
      return ChannelSide::LowFrequency;
    default:
      return ChannelSide::Centre;
  }
}

// One side per channel: the speakers of the mask in bit order; channels the mask does not
// name sit in the centre. Without a mask, one channel is the centre and more channels take
// the speakers in bit order (front left, front right, centre, low frequency, ...).
void SidesOf(DWORD mask, WORD channels, LoopbackFormat* format) {
  if (mask == 0) mask = channels == 1 ? SPEAKER_FRONT_CENTER : (channels >= 32 ? ~0u : (1u << channels) - 1u);
  format->sides.clear();
  for (DWORD bit = 0; bit < kMaskBits && format->sides.size() < channels; ++bit) {
    const DWORD speaker = 1u << bit;
    if (mask & speaker) format->sides.push_back(SideOfSpeaker(speaker));
  }
  while (format->sides.size() < channels) format->sides.push_back(ChannelSide::Centre);
}

}  // namespace

bool ReadMixFormat(const WAVEFORMATEX& mix, LoopbackFormat* format) {
  DWORD mask = 0;
  if (mix.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    if (mix.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return false;
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix);
    if (!IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)) return false;
    mask = extensible.dwChannelMask;
  } else if (mix.wFormatTag != WAVE_FORMAT_IEEE_FLOAT) {
    return false;
  }
  if (mix.wBitsPerSample != kFloatBits || mix.nChannels == 0 || mix.nSamplesPerSec == 0 ||
      mix.nBlockAlign != mix.nChannels * sizeof(float)) {
    return false;
  }
  format->sampleRate = mix.nSamplesPerSec;
  format->channels = mix.nChannels;
  SidesOf(mask, mix.nChannels, format);
  return true;
}

}  // namespace castora::wasapi
