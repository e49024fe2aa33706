/*
 * Folds interleaved frames of a given channel layout into stereo in one pass. Silence, plain
 * stereo and mono take early exits; other layouts get a weight table per side, built once from the
 * channel sides and then applied to each frame. Nothing is kept between calls.
 */
#include "audio/stereo_mix.h"

#include <cstring>

namespace castora {
namespace {

constexpr float kCentreWeight = 0.70710678f;  // -3 dB into each side
constexpr uint32_t kStereo = 2;
constexpr uint32_t kMaxChannels = 32;

void ScaleStereo(const float* in, uint32_t frames, float gain, float* out) {
  const uint32_t samples = frames * kStereo;
  uint32_t i = 0;
  for (; i + 4 <= samples; i += 4) {  // four samples per step, then the rest
    out[i] = in[i] * gain;
    out[i + 1] = in[i + 1] * gain;
    out[i + 2] = in[i + 2] * gain;
    out[i + 3] = in[i + 3] * gain;
  }
  for (; i < samples; ++i) out[i] = in[i] * gain;
}

}  // namespace

void MixToStereo(const float* in, uint32_t frames, const std::vector<ChannelSide>& sides, float gain, float* out) {
  const auto channels = static_cast<uint32_t>(sides.size());
  // The weight tables below have room for 32 channels, so a larger layout ends here as silence.
  if (channels == 0 || channels > kMaxChannels) {
    std::memset(out, 0, static_cast<size_t>(frames) * kStereo * sizeof(float));
    return;
  }
  if (channels == kStereo && sides[0] == ChannelSide::Left && sides[1] == ChannelSide::Right) {
    ScaleStereo(in, frames, gain, out);
    return;
  }
  // A lone channel keeps full gain whatever its side, even low-frequency, which the fold below
  // would drop.
  if (channels == 1) {
    for (uint32_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = in[f] * gain;
    return;
  }
  float toLeft[kMaxChannels];
  float toRight[kMaxChannels];
  float leftWeight = 0.0f;
  float rightWeight = 0.0f;
  for (uint32_t c = 0; c < channels; ++c) {
    toLeft[c] = toRight[c] = 0.0f;
    switch (sides[c]) {
      case ChannelSide::Left: toLeft[c] = 1.0f; break;
      case ChannelSide::Right: toRight[c] = 1.0f; break;
      case ChannelSide::Centre: toLeft[c] = toRight[c] = kCentreWeight; break;
      case ChannelSide::LowFrequency: break;
    }
    leftWeight += toLeft[c];
    rightWeight += toRight[c];
  }
  // A side with no channel of its own hears the other side.
  if (leftWeight == 0.0f) {
    std::memcpy(toLeft, toRight, sizeof toLeft);
    leftWeight = rightWeight;
  }
  if (rightWeight == 0.0f) {
    std::memcpy(toRight, toLeft, sizeof toRight);
    rightWeight = leftWeight;
  }
  // Past this check both weights are nonzero, so the divisions below are defined.
  if (leftWeight == 0.0f) {  // only low-frequency channels
    std::memset(out, 0, static_cast<size_t>(frames) * kStereo * sizeof(float));
    return;
  }
  // Dividing by the weights keeps full-scale input within the gain: front left, centre and back
  // left weigh 1 + 0.7071 + 1 = 2.7071, so three samples of 1.0 sum to 2.7071 and come out as
  // gain.
  const float leftScale = gain / leftWeight;
  const float rightScale = gain / rightWeight;
  for (uint32_t f = 0; f < frames; ++f) {
    const float* frame = in + static_cast<size_t>(f) * channels;
    float left = 0.0f;
    float right = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) {
      left += frame[c] * toLeft[c];
      right += frame[c] * toRight[c];
    }
    out[2 * f] = left * leftScale;
    out[2 * f + 1] = right * rightScale;
  }
}

}  // namespace castora
