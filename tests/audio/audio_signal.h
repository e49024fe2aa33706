#pragma once
// Signals for the audio tests: a sine, its level, its dominant frequency, and MP3 bytes
// decoded back to float PCM with libmpg123.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace castora::test {

// Interleaved frames x channels of a sine at the given amplitude (same in every channel).
std::vector<float> Sine(double frequency, uint32_t rate, uint32_t frames, uint32_t channels, float amplitude,
                        uint64_t firstFrame = 0);

// Root mean square of the samples (all channels together).
double Rms(const float* samples, size_t count);
inline double Rms(const std::vector<float>& samples) { return Rms(samples.data(), samples.size()); }

// One channel out of interleaved frames.
std::vector<float> Channel(const std::vector<float>& interleaved, uint32_t channels, uint32_t channel);

// The frequency (10 Hz steps, 100 Hz .. 5 kHz) with the most energy in a mono signal.
double DominantFrequency(const std::vector<float>& mono, uint32_t rate);

struct DecodedAudio {
  uint32_t rate = 0;
  uint32_t channels = 0;
  std::vector<float> samples;  // interleaved
};

// Decodes a concatenation of MP3 frames; empty samples when nothing decodes.
DecodedAudio DecodeMp3(const std::vector<uint8_t>& mp3);

}  // namespace castora::test
