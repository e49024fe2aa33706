/*
 * Checks the BGRA to I420 conversion in three ways. PictureConverter's direct path is held against
 * libswscale by PSNR, since the two may round differently, while BgraToI420 must equal
 * BgraToI420Portable byte for byte. The last test checks which path Prepare selects for given
 * sizes. Planes supplies the output buffers for the PSNR comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "capture/bgra_to_i420.h"

#include "capture/picture_converter.h"
#include "capture/test_pattern.h"
#include "capture_test_support.h"

namespace castora {
namespace {

// Owns tightly packed I420 planes and a picture pointing into them. Chroma sizes round up: 15 x 3
// pixels need 8 x 2 chroma samples. v takes its size from u, so u must stay declared before v. A
// copy's picture would still point at the source's buffers.
struct Planes {
  Planes(int w, int h) : y(static_cast<size_t>(w) * h), u(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2)), v(u.size()) {
    picture.planes[0] = y.data();
    picture.planes[1] = u.data();
    picture.planes[2] = v.data();
    picture.strides[0] = w;
    picture.strides[1] = picture.strides[2] = (w + 1) / 2;
  }
  std::vector<uint8_t> y, u, v;
  I420Picture picture;
};

TEST(Conversion, DirectUnscaledConversionMatchesLibswscale) {
  for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1366, 768}, std::pair{102, 68}}) {
    TestPatternGenerator pattern(w, h);
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    pattern.Render(37, bgra.data());
    Planes direct(w, h), reference(w, h);
    PictureConverter fast;
    ASSERT_TRUE(fast.Prepare(w, h, w, h));
    // Without this check the test could end up comparing libswscale with itself.
    ASSERT_TRUE(fast.Unscaled());
    ASSERT_TRUE(fast.Convert(bgra.data(), direct.picture));
    PictureConverter sws;
    sws.SetAlwaysLibswscale(true);
    ASSERT_TRUE(sws.Prepare(w, h, w, h));
    ASSERT_TRUE(sws.Convert(bgra.data(), reference.picture));
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // 45 dB allows a mean squared error of about 2, so differences of a level or so pass.
    EXPECT_GE(test::PsnrDb(direct.y.data(), w, reference.y.data(), w, w, h), 45.0) << w << "x" << h;
    EXPECT_GE(test::PsnrDb(direct.u.data(), cw, reference.u.data(), cw, cw, ch), 45.0) << w << "x" << h;
    EXPECT_GE(test::PsnrDb(direct.v.data(), cw, reference.v.data(), cw, cw, ch), 45.0) << w << "x" << h;
    // Limited range: black and white of the pattern's square stay inside 16..235.
    for (uint8_t value : direct.y) ASSERT_TRUE(value >= 16 && value <= 235);
  }
}

// The vector form converts most of each row; the plain form the rest. Random pixels (all
// channel values, alpha included) and widths around the vector step must give the bytes
// of the plain form everywhere, with nothing written past the planes.
TEST(Conversion, VectorFormGivesThePortableBytes) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(20261214);
  for (auto [w, h] : {std::pair{1, 1}, std::pair{15, 3}, std::pair{16, 2}, std::pair{17, 5}, std::pair{33, 4},
                      std::pair{47, 7}, std::pair{1920, 4}, std::pair{1366, 6}}) {
    std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
    for (uint8_t& byte : bgra) byte = static_cast<uint8_t>(random());
    // Up to 16 leading pixels alternate between all 0 and all 255; the minimum keeps the 1 x 1
    // case, with only 4 bytes, in bounds.
    for (size_t i = 0; i < std::min<size_t>(bgra.size(), 64); ++i) bgra[i] = (i / 4) % 2 ? 255 : 0;  // extremes
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    constexpr uint8_t kGuard = 0xA5;
    auto convert = [&](auto function) {
      // Y, U, V and 16 guard bytes share one buffer: 17 x 5 takes 85 + 27 + 27 + 16 = 155 bytes.
      std::vector<uint8_t> out(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch + 16, kGuard);
      uint8_t* y = out.data();
      uint8_t* u = y + static_cast<size_t>(w) * h;
      uint8_t* v = u + static_cast<size_t>(cw) * ch;
      function(bgra.data(), w, h, y, w, u, cw, v, cw);
      return out;
    };
    const std::vector<uint8_t> fast = convert(BgraToI420);
    const std::vector<uint8_t> portable = convert(BgraToI420Portable);
    EXPECT_EQ(fast, portable) << w << "x" << h;
    // Equality alone would miss an overrun that both forms write alike, so the guard bytes are
    // checked too.
    for (size_t i = fast.size() - 16; i < fast.size(); ++i) ASSERT_EQ(fast[i], kGuard) << w << "x" << h;
  }
}

TEST(Conversion, ScaledSizesUseTheScalerAndOddUnscaledSizesLibswscale) {
  PictureConverter converter;
  ASSERT_TRUE(converter.Prepare(1920, 1080, 1280, 720));
  EXPECT_FALSE(converter.Unscaled());
  EXPECT_FALSE(converter.UsesLibswscale());  // the one-pass cubic scaler
  // Equal sizes are not enough for Unscaled to be true: it stands for the direct path, which odd
  // sizes do not take. Reusing the converter also shows that Prepare replaces the earlier choice.
  ASSERT_TRUE(converter.Prepare(101, 67, 101, 67));  // odd unscaled sizes
  EXPECT_FALSE(converter.Unscaled());
  EXPECT_TRUE(converter.UsesLibswscale());
  EXPECT_FALSE(converter.Prepare(0, 1080, 1280, 720));
}

}  // namespace
}  // namespace castora
