// The mix formats the capture takes, and the channel sides it reads from them.
#include "audio/wasapi/mix_format.h"

#include <gtest/gtest.h>
#include <ks.h>
#include <ksmedia.h>

#include <vector>

namespace castora::wasapi {
namespace {

using S = ChannelSide;

// Builds a consistent format that tests can then spoil in one place. Six channels of 32 bits give
// a block of 6 * 32 / 8 = 24 bytes and, at 48,000 Hz, 1,152,000 bytes a second.
WAVEFORMATEXTENSIBLE Extensible(WORD channels, DWORD mask, GUID subFormat, WORD bits = 32, DWORD rate = 48000) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = bits;
  f.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.Format.nAvgBytesPerSec = rate * f.Format.nBlockAlign;
  // cbSize counts only the bytes that follow the plain header: 40 - 18 = 22.
  f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  f.Samples.wValidBitsPerSample = bits;
  f.dwChannelMask = mask;
  f.SubFormat = subFormat;
  return f;
}

TEST(MixFormat, FloatFormatsGiveRateAndSidesInMaskOrder) {
  struct Case {
    const char* name;
    WORD channels;
    DWORD mask;
    std::vector<ChannelSide> sides;
  };
  // Channels take the set bits of the mask from the lowest up. Surplus bits are ignored, so two
  // channels under a 5.1 mask are left and right. A channel without a bit gets the side of its
  // usual position: the third becomes centre. Without a mask one channel is centre, not left.
  const Case cases[] = {
      {"stereo", 2, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT, {S::Left, S::Right}},
      {"mono", 1, SPEAKER_FRONT_CENTER, {S::Centre}},
      {"5.1", 6, KSAUDIO_SPEAKER_5POINT1, {S::Left, S::Right, S::Centre, S::LowFrequency, S::Left, S::Right}},
      {"7.1 surround", 8, KSAUDIO_SPEAKER_7POINT1_SURROUND,
       {S::Left, S::Right, S::Centre, S::LowFrequency, S::Left, S::Right, S::Left, S::Right}},
      {"no mask, stereo", 2, 0, {S::Left, S::Right}},
      {"no mask, mono", 1, 0, {S::Centre}},
      {"no mask, four", 4, 0, {S::Left, S::Right, S::Centre, S::LowFrequency}},
      {"mask names fewer channels", 3, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT, {S::Left, S::Right, S::Centre}},
      {"mask names more channels", 2, KSAUDIO_SPEAKER_5POINT1, {S::Left, S::Right}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WAVEFORMATEXTENSIBLE f = Extensible(c.channels, c.mask, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    LoopbackFormat format;
    // Only the header is named in the call, but the mask and subformat lie behind it in the same
    // object. Passing a copy of the header alone would lose them.
    ASSERT_TRUE(ReadMixFormat(f.Format, &format));
    EXPECT_EQ(format.sampleRate, 48000u);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.sides, c.sides);
  }
}

// This older form has no mask, so the sides follow from the channel count. nAvgBytesPerSec stays 0
// here and must not matter.
TEST(MixFormat, PlainFloatFormatIsTaken) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 32;
  f.nBlockAlign = 8;
  LoopbackFormat format;
  ASSERT_TRUE(ReadMixFormat(f, &format));
  EXPECT_EQ(format.sampleRate, 44100u);
  EXPECT_EQ(format.sides, (std::vector<ChannelSide>{S::Left, S::Right}));
}

TEST(MixFormat, OtherSampleFormatsAreRefused) {
  struct Case {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
  };
  // The mask 3 is front left plus front right.
  WAVEFORMATEXTENSIBLE shortExtension = Extensible(2, 3, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  // The tag announces an extension but the size denies it, so the float subformat must not be
  // relied on, even though it is there in memory.
  shortExtension.Format.cbSize = 0;
  WAVEFORMATEXTENSIBLE plainPcm = Extensible(2, 3, KSDATAFORMAT_SUBTYPE_PCM, 16);
  plainPcm.Format.wFormatTag = WAVE_FORMAT_PCM;
  plainPcm.Format.cbSize = 0;
  WAVEFORMATEXTENSIBLE badAlignment = Extensible(2, 3, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
  // Two float channels need 8 bytes a frame; with 4, header and samples would disagree on where
  // each frame begins.
  badAlignment.Format.nBlockAlign = 4;
  const Case cases[] = {
      {"16-bit integer", Extensible(2, 3, KSDATAFORMAT_SUBTYPE_PCM, 16)},
      {"32-bit integer", Extensible(2, 3, KSDATAFORMAT_SUBTYPE_PCM, 32)},
      {"64-bit float", Extensible(2, 3, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 64)},
      {"no channels", Extensible(0, 0, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)},
      {"no rate", Extensible(2, 3, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 32, 0)},
      {"extension too short", shortExtension},
      {"plain PCM", plainPcm},
      {"block alignment not channels x 4", badAlignment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackFormat format;
    EXPECT_FALSE(ReadMixFormat(c.format.Format, &format));
  }
}

}  // namespace
}  // namespace castora::wasapi
