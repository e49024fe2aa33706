/*
 * Builds the table of integer weights that maps one dimension of a picture to another size.
 * WeightsFor samples the cubic kernel around each output's centre, and Build brings those lists of
 * varying length to one common tap count and converts them to fixed point. A failed Build leaves
 * the filter empty with all sizes zero.
 */
#include "capture/scale_filter.h"

#include <algorithm>
#include <cmath>

namespace castora {
namespace {

constexpr double kCubicB = 0.0;
constexpr double kCubicC = 0.6;
constexpr double kKernelRadius = 2.0;  // in output samples
constexpr double kNegligible = 1e-9;   // the kernel's zeros, within rounding

// Weights of one output over the source positions first..first+count-1, edges folded in.
struct DenseWeights {
  int first = 0;
  std::vector<double> values;
};

DenseWeights WeightsFor(int output, int sourceSize, int targetSize) {
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  const double stretch = std::max(1.0, ratio);
  // Halving 1920 to 960 gives ratio 2, so output 2 is centred at 4.5 with a reach of 4 and reads
  // positions 1 to 8. Positions exactly at the reach are left out, as the kernel is zero there.
  const double centre = (output + 0.5) * ratio - 0.5;
  const double reach = kKernelRadius * stretch;
  const int low = static_cast<int>(std::floor(centre - reach)) + 1;
  const int high = static_cast<int>(std::ceil(centre + reach)) - 1;
  DenseWeights dense;
  dense.first = std::clamp(low, 0, sourceSize - 1);
  const int last = std::clamp(high, 0, sourceSize - 1);
  dense.values.assign(static_cast<size_t>(last - dense.first + 1), 0.0);
  for (int position = low; position <= high; ++position) {
    const int folded = std::clamp(position, 0, sourceSize - 1);
    // Positions beyond an edge add their weight to the edge sample: for output 0 of that example,
    // positions -3 to 0 all fall on sample 0.
    dense.values[static_cast<size_t>(folded - dense.first)] += CubicKernel((position - centre) / stretch);
  }
  // Only the span between the first and the last non-zero weight is read.
  while (dense.values.size() > 1 && std::fabs(dense.values.back()) < kNegligible) dense.values.pop_back();
  // first has to move along with each weight dropped at the front. At equal sizes the neighbours'
  // weights are zero, so the trimming leaves a single tap.
  while (dense.values.size() > 1 && std::fabs(dense.values.front()) < kNegligible) {
    dense.values.erase(dense.values.begin());
    ++dense.first;
  }
  return dense;
}

}  // namespace

double CubicKernel(double x) {
  const double a = std::fabs(x);
  if (a < 1.0) {
    return ((12 - 9 * kCubicB - 6 * kCubicC) * a * a * a + (-18 + 12 * kCubicB + 6 * kCubicC) * a * a +
            (6 - 2 * kCubicB)) /
           6.0;
  }
  if (a < 2.0) {
    return ((-kCubicB - 6 * kCubicC) * a * a * a + (6 * kCubicB + 30 * kCubicC) * a * a +
            (-12 * kCubicB - 48 * kCubicC) * a + (8 * kCubicB + 24 * kCubicC)) /
           6.0;
  }
  return 0.0;
}

bool ScaleFilter::Build(int sourceSize, int targetSize) {
  sourceSize_ = targetSize_ = taps_ = paddedTaps_ = 0;
  starts_.clear();
  weights_.clear();
  if (sourceSize <= 0 || targetSize <= 0) return false;
  std::vector<DenseWeights> all;
  all.reserve(static_cast<size_t>(targetSize));
  int taps = 1;
  // The tap count is that of the longest list, so every list must exist before the table can be
  // sized.
  for (int output = 0; output < targetSize; ++output) {
    all.push_back(WeightsFor(output, sourceSize, targetSize));
    taps = std::max(taps, static_cast<int>(all.back().values.size()));
  }
  taps = std::min(taps, sourceSize);
  sourceSize_ = sourceSize;
  targetSize_ = targetSize;
  taps_ = taps;
  paddedTaps_ = (taps + kTapGroup - 1) / kTapGroup * kTapGroup;
  starts_.resize(static_cast<size_t>(targetSize));
  weights_.assign(static_cast<size_t>(targetSize) * paddedTaps_, 0);
  for (int output = 0; output < targetSize; ++output) {
    const DenseWeights& dense = all[static_cast<size_t>(output)];
    // Near the end the start moves back so that all taps stay inside the source. Output 959 of the
    // halved 1920 has its first weight at 1915, but with 8 taps it starts at 1912 and its weights
    // begin in slot 3.
    const int start = std::clamp(dense.first, 0, sourceSize - taps);
    starts_[static_cast<size_t>(output)] = start;
    double sum = 0.0;
    for (double w : dense.values) sum += w;
    // Rounded so that the weights add up to exactly one: the error goes to the largest.
    int16_t* weights = &weights_[static_cast<size_t>(output) * paddedTaps_];
    int total = 0, largest = 0;
    for (size_t k = 0; k < dense.values.size(); ++k) {
      const int slot = dense.first - start + static_cast<int>(k);
      // Dividing by the sum is needed because a stretched kernel sums to roughly the ratio, not to
      // one.
      weights[slot] = static_cast<int16_t>(std::lround(dense.values[k] / sum * kWeightOne));
      total += weights[slot];
      if (std::abs(weights[slot]) > std::abs(weights[largest])) largest = slot;
    }
    // If the rounded weights total 16383, the largest gains 1. Without this, flat areas would
    // change slightly in brightness.
    weights[largest] = static_cast<int16_t>(weights[largest] + kWeightOne - total);
  }
  return true;
}

}  // namespace castora
