/*
 * Makes and measures the sound that the audio tests check. Samples are interleaved floats
 * throughout: Rms takes all channels together, while DominantFrequency reads its input as one
 * signal, so Channel has to pick out a side first. DecodeMp3 returns MP3 bytes to the same form,
 * with the rate that the frequency search needs.
 */
#include "audio_signal.h"

#include <mpg123.h>

#include <cmath>

namespace castora::test {

std::vector<float> Sine(double frequency, uint32_t rate, uint32_t frames, uint32_t channels, float amplitude,
                        uint64_t firstFrame) {
  std::vector<float> out(static_cast<size_t>(frames) * channels);
  for (uint32_t f = 0; f < frames; ++f) {
    // Counting from firstFrame lets consecutive blocks join without a jump. At 1000 Hz and a rate
    // of 44100, frame 441 has the phase 20 pi, ten whole periods.
    const double phase = 2.0 * M_PI * frequency * static_cast<double>(firstFrame + f) / rate;
    const auto value = static_cast<float>(amplitude * std::sin(phase));
    for (uint32_t c = 0; c < channels; ++c) out[static_cast<size_t>(f) * channels + c] = value;
  }
  return out;
}

double Rms(const float* samples, size_t count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

std::vector<float> Channel(const std::vector<float>& interleaved, uint32_t channels, uint32_t channel) {
  std::vector<float> out;
  for (size_t i = channel; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

double DominantFrequency(const std::vector<float>& mono, uint32_t rate) {
  double best = 0.0;
  // Below any real power, so the first step is always taken: silence or an empty signal gives 100,
  // not 0.
  double bestPower = -1.0;
  for (int frequency = 100; frequency <= 5000; frequency += 10) {
    // Goertzel filter at this frequency.
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (float x : mono) {
      const double s0 = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = frequency;
    }
  }
  return best;
}

DecodedAudio DecodeMp3(const std::vector<uint8_t>& mp3) {
  DecodedAudio result;
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (!handle) return result;
  // Must precede the decoding, because the output bytes are read as floats below.
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
  mpg123_open_feed(handle);
  std::vector<unsigned char> out(1 << 16);
  size_t done = 0;
  int status = mpg123_decode(handle, mp3.data(), mp3.size(), out.data(), out.size(), &done);
  for (;;) {
    if (status == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      int encoding = 0;
      mpg123_getformat(handle, &rate, &channels, &encoding);
      result.rate = static_cast<uint32_t>(rate);
      result.channels = static_cast<uint32_t>(channels);
    }
    const auto* samples = reinterpret_cast<const float*>(out.data());
    // `done` counts bytes. The samples are added before the status is tested, since the call that
    // ends the loop may still have delivered some.
    result.samples.insert(result.samples.end(), samples, samples + done / sizeof(float));
    if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
    // All input went in with the first call; these calls only fetch what is still to be decoded,
    // up to 16384 floats each.
    status = mpg123_decode(handle, nullptr, 0, out.data(), out.size(), &done);
  }
  mpg123_delete(handle);
  return result;
}

}  // namespace castora::test
