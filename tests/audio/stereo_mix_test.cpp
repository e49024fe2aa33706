/*
 * Checks by a table of layouts how MixToStereo folds interleaved frames of any channel sides into
 * left and right, with the gain applied.
 */
#include "audio/stereo_mix.h"

#include <gtest/gtest.h>

#include <vector>

namespace castora {
namespace {

using S = ChannelSide;

TEST(MixToStereo, LayoutsFoldToLeftAndRight) {
  struct Case {
    const char* what;
    std::vector<ChannelSide> sides;
    std::vector<float> frame;  // one input frame
    float gain;
    float left, right;
  };
  // Each side is divided by the sum of its weights, so full-scale channels cannot exceed 1. For
  // 5.1 the left side weighs 1 + 0.7071 + 1 = 2.7071: 0.3 front and 0.3 surround give 0.6 /
  // 2.7071, about 0.222. Two left channels alone give (0.2 + 0.4) / 2 = 0.3 on both sides.
  const Case cases[] = {
      {"stereo is scaled only", {S::Left, S::Right}, {0.5f, -0.25f}, 0.5f, 0.25f, -0.125f},
      {"mono goes to both sides", {S::Centre}, {0.5f}, 1.0f, 0.5f, 0.5f},
      {"5.1: left channels left, right channels right, no LFE",
       {S::Left, S::Right, S::Centre, S::LowFrequency, S::Left, S::Right},
       {0.3f, 0.0f, 0.0f, 0.9f, 0.3f, 0.0f}, 1.0f, 0.6f / 2.70710678f, 0.0f},
      {"5.1 centre alone reaches both sides equally",
       {S::Left, S::Right, S::Centre, S::LowFrequency, S::Left, S::Right},
       {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0.70710678f / 2.70710678f, 0.70710678f / 2.70710678f},
      {"a layout without right channels is heard on both sides", {S::Left, S::Left}, {0.2f, 0.4f}, 1.0f, 0.3f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five frames, so the four-at-a-time path and its rest both run for stereo.
    std::vector<float> in;
    for (int f = 0; f < 5; ++f) in.insert(in.end(), c.frame.begin(), c.frame.end());
    // The filler 99 lies far outside the expected values, so a sample left unwritten fails the
    // comparison.
    std::vector<float> out(10, 99.0f);
    MixToStereo(in.data(), 5, c.sides, c.gain, out.data());
    for (int f = 0; f < 5; ++f) {
      EXPECT_NEAR(out[2 * f], c.left, 1e-6) << "frame " << f;
      EXPECT_NEAR(out[2 * f + 1], c.right, 1e-6) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace castora
