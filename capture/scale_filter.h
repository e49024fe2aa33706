#pragma once
// The weights of one dimension of a downscale: for every output sample, the first source
// sample it reads and a fixed number of weights, in 1/16384. The kernel is the cubic
// convolution kernel (B = 0, C = 0.6), stretched by the scale ratio when reducing, with
// output sample centres mapped onto source sample centres. Weights that would fall
// outside the source go to its edge samples, so every output reads `Taps()` samples from
// `Start(i)` inside the source. Built once per run.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace castora {

class ScaleFilter {
 public:
  static constexpr int kWeightBits = 14;
  static constexpr int kWeightOne = 1 << kWeightBits;
  // Weight lists are padded with zeros to a multiple of this, so that vector code can
  // read whole groups (and may read that many samples past the last real tap).
  static constexpr int kTapGroup = 8;

  // False when a size is not positive.
  bool Build(int sourceSize, int targetSize);

  int SourceSize() const { return sourceSize_; }
  int TargetSize() const { return targetSize_; }
  // Samples each output reads (without the padding).
  int Taps() const { return taps_; }
  // Weights per output in the table (Taps() rounded up to a multiple of kTapGroup).
  int PaddedTaps() const { return paddedTaps_; }
  int Start(int output) const { return starts_[static_cast<size_t>(output)]; }
  const int16_t* Weights(int output) const { return &weights_[static_cast<size_t>(output) * paddedTaps_]; }
  // All starts, and all weights (PaddedTaps() per output), for the vector code.
  const int* Starts() const { return starts_.data(); }
  const int16_t* WeightTable() const { return weights_.data(); }

 private:
  int sourceSize_ = 0;
  int targetSize_ = 0;
  int taps_ = 0;
  int paddedTaps_ = 0;
  std::vector<int> starts_;
  std::vector<int16_t> weights_;
};

// The cubic kernel's value at distance x (in output samples).
double CubicKernel(double x);

}  // namespace castora
