// The scaled conversion: its weights, its vector steps against the plain ones, exact
// colours at every size, and its picture against libswscale's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "capture/encode_size.h"
#include "capture/picture_converter.h"
#include "capture/scale_filter.h"
#include "capture/scaled_picture_converter.h"
#include "capture/scaled_rows.h"
#include "capture_test_support.h"
#include "natural_pictures.h"

namespace castora {
namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;

// An I420 picture with guard bytes after each plane (the planes are packed, stride = width).
struct GuardedPlanes {
  // Chroma sizes round up, so an odd last column or row still has its chroma sample: a 33x21
  // picture gets chroma planes of 17x11.
  GuardedPlanes(int w, int h) : width(w), height(h), chromaWidth((w + 1) / 2), chromaHeight((h + 1) / 2) {
    for (int k = 0; k < 3; ++k) {
      const int pw = k ? chromaWidth : width, ph = k ? chromaHeight : height;
      // The whole buffer starts as kGuard, but only the last kGuardBytes must still hold it after
      // a conversion. Comparing two storage vectors therefore compares the guards as well as the
      // samples.
      storage[k].assign(static_cast<size_t>(pw) * ph + kGuardBytes, kGuard);
      picture.planes[k] = storage[k].data();
      picture.strides[k] = pw;
    }
    picture.width = w;
    picture.height = h;
  }
  size_t PlaneSize(int k) const { return storage[k].size() - kGuardBytes; }
  // Looks only at the 64 bytes behind each plane. Samples inside the plane may hold the guard
  // value by chance, so they say nothing about a stray write.
  bool GuardsIntact() const {
    for (const auto& plane : storage) {
      for (size_t i = plane.size() - kGuardBytes; i < plane.size(); ++i) {
        if (plane[i] != kGuard) return false;
      }
    }
    return true;
  }
  // Uses this picture's sizes for both sides, so the other picture must have the same dimensions.
  double Psnr(int k, const GuardedPlanes& other) const {
    const int pw = k ? chromaWidth : width, ph = k ? chromaHeight : height;
    return test::PsnrDb(storage[k].data(), pw, other.storage[k].data(), pw, pw, ph);
  }
  int width, height, chromaWidth, chromaHeight;
  // The plane pointers in picture point into these vectors. A copy of the struct would still have
  // pointers to the original's buffers, and resizing a vector could leave them dangling.
  std::vector<uint8_t> storage[3];
  I420Picture picture;
};

// The flags choose the kernel, so one helper gives both the bicubic picture and the Lanczos
// reference. It returns void because ASSERT_NE needs that; a failed assertion leaves only this
// helper, and the calling test goes on with out still full of guard bytes.
void ConvertWithLibswscale(const test::BgraPicture& source, int flags, GuardedPlanes& out) {
  SwsContext* context = sws_getContext(source.width, source.height, AV_PIX_FMT_BGRA, out.width, out.height,
                                       AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
  ASSERT_NE(context, nullptr);
  const uint8_t* const planes[1] = {source.pixels.data()};
  const int strides[1] = {source.width * 4};
  // The source goes in as a single slice, from row 0 over its full height, so one call produces
  // the complete picture.
  sws_scale(context, planes, strides, 0, source.height, out.picture.planes, out.picture.strides);
  sws_freeContext(context);
}

// Makes a new converter for each call, so no state of an earlier size can reach the result.
// Prepare fixes both sizes and the choice between the vector and the plain form before Convert
// runs.
void ConvertOwn(const test::BgraPicture& source, bool vector, GuardedPlanes& out) {
  ScaledPictureConverter converter;
  ASSERT_TRUE(converter.Prepare(source.width, source.height, out.width, out.height, vector));
  converter.Convert(source.pixels.data(), out.picture);
}

test::BgraPicture RandomPicture(int w, int h, uint32_t seed) {
  test::BgraPicture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
  std::mt19937 random(seed);
  for (uint8_t& byte : p.pixels) byte = static_cast<uint8_t>(random());
  // The first 16 pixels alternate between all bytes 0 and all bytes 255, which gives the filters
  // the steepest steps right at the left edge. The minimum matters for tiny pictures: 2x2 has only
  // 16 bytes.
  for (size_t i = 0; i < std::min<size_t>(p.pixels.size(), 64); ++i) p.pixels[i] = (i / 4) % 2 ? 255 : 0;  // extremes
  return p;
}

struct Scaling {
  int sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// Screens and the encode sizes they get: the five target sizes of the resolution codes
// from a 4K screen, the common reductions, odd sizes on both sides, one dimension
// unscaled, and widths around the vector steps (16 pixels, 8 outputs).
std::vector<Scaling> ScalingTable() {
  std::vector<Scaling> table;
  for (int code = 0; code <= 4; ++code) {
    const ScreenSize size = EncodeSizeFor(3840, 2160, code);
    table.push_back({3840, 2160, size.width, size.height});
  }
  // The widths 15, 16 and 17 from a 64 pixel source lie just below, at and just above two steps of
  // 8 outputs, so the code that finishes a row runs with 7, 0 and 1 luma outputs left over.
  const Scaling more[] = {
      {2560, 1440, 1920, 1080}, {1920, 1080, 1280, 720}, {1366, 768, 858, 480}, {1921, 1081, 1920, 1080},
      {1365, 767, 1280, 720},   {1919, 2000, 1919, 1080}, {2000, 1079, 1281, 1079}, {101, 67, 33, 21},
      {64, 40, 15, 9},          {64, 40, 16, 10},         {64, 40, 17, 11},         {47, 31, 31, 17},
      {33, 3, 9, 1},            {17, 5, 8, 2},            {3, 3, 1, 1},             {2, 2, 1, 1},
      {31, 9, 15, 4},           {32, 8, 16, 4},           {63, 9, 31, 4},           {65, 10, 33, 5},
  };
  table.insert(table.end(), std::begin(more), std::end(more));
  return table;
}

std::string Name(const Scaling& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d -> %dx%d", s.sourceWidth, s.sourceHeight, s.targetWidth, s.targetHeight);
  return text;
}

TEST(ScaleFilter, WeightsAddUpToOneAndStayInsideTheSource) {
  for (auto [source, target] : {std::pair{3840, 1920}, std::pair{2160, 1080}, std::pair{2560, 1920},
                                std::pair{1920, 1280}, std::pair{1080, 720}, std::pair{1921, 1920},
                                std::pair{3840, 352}, std::pair{7, 3}, std::pair{2, 1}, std::pair{1, 1}}) {
    ScaleFilter filter;
    ASSERT_TRUE(filter.Build(source, target));
    // Weights are padded to whole groups of kTapGroup. The padding has to be zero, as checked
    // below, so that working in whole groups adds nothing to the result.
    EXPECT_EQ(filter.PaddedTaps() % ScaleFilter::kTapGroup, 0);
    for (int i = 0; i < target; ++i) {
      ASSERT_GE(filter.Start(i), 0) << source << "->" << target << " output " << i;
      // Bounds the real taps only. Padded taps may lie past the last sample, which is why the row
      // test below allocates kRowPadding more samples than the source has.
      ASSERT_LE(filter.Start(i) + filter.Taps(), source) << source << "->" << target << " output " << i;
      if (i > 0) {
        ASSERT_GE(filter.Start(i), filter.Start(i - 1));  // rows arrive in order
      }
      int sum = 0;
      for (int k = 0; k < filter.PaddedTaps(); ++k) {
        if (k >= filter.Taps()) {
          ASSERT_EQ(filter.Weights(i)[k], 0);
        }
        sum += filter.Weights(i)[k];
      }
      // The sum has to be exact, not merely close: one unit too many or too few would change the
      // level of a flat area, and that could differ from one output to the next.
      ASSERT_EQ(sum, ScaleFilter::kWeightOne) << source << "->" << target << " output " << i;
    }
  }
  EXPECT_FALSE(ScaleFilter().Build(0, 1));
  EXPECT_FALSE(ScaleFilter().Build(10, 0));
}

TEST(ScaleFilter, HalvingReadsEightSamplesAndAnUnscaledSizeReadsOne) {
  ScaleFilter half;
  ASSERT_TRUE(half.Build(3840, 1920));
  EXPECT_EQ(half.Taps(), 8);
  // The cubic kernel stretched twice: the two middle samples weigh most, the outer ones are negative.
  const int16_t* w = half.Weights(960);
  // Output 960 has its centre at (960 + 0.5) * 2 - 0.5 = 1920.5 in the source. Eight samples
  // around it are 1917 to 1924, so the first is 1920 - 3, and the two nearest, 1920 and 1921, are
  // w[3] and w[4] at equal distance.
  EXPECT_EQ(half.Start(960), 1920 - 3);
  EXPECT_EQ(w[3], w[4]);
  EXPECT_GT(w[3], 7000);
  // Samples 1918 and 1917 lie 2.5 and 3.5 from the centre, which is 1.25 and 1.75 in the kernel
  // stretched twice. Between 1 and 2 the cubic kernel is below zero.
  EXPECT_LT(w[1], 0);
  EXPECT_LT(w[0], 0);
  ScaleFilter same;
  ASSERT_TRUE(same.Build(1080, 1080));
  // One tap of full weight passes each sample through unchanged, so a dimension that keeps its
  // size is not blurred.
  EXPECT_EQ(same.Taps(), 1);
  for (int i : {0, 500, 1079}) {
    EXPECT_EQ(same.Start(i), i);
    EXPECT_EQ(same.Weights(i)[0], ScaleFilter::kWeightOne);
  }
}

// Each Avx2 step returns how far it got, and the matching From function finishes the row from
// there. The two together must equal the Portable form bit for bit, whatever remainder the width
// leaves.
TEST(ScaledRows, VectorStepsGiveThePlainResults) {
  std::mt19937 random(7);
  for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 1366, 3840}) {
    const test::BgraPicture row = RandomPicture(width, 1, static_cast<uint32_t>(width));
    // One chroma sample serves two pixels, and an odd last pixel gets its own: width 17 gives 9.
    const int pairs = (width + 1) / 2;
    // The 16 extra zeros take part in the comparisons below, so a write past the row's end by only
    // one of the two forms shows up as a difference.
    std::vector<int16_t> y1(width + 16, 0), u1(pairs + 16, 0), v1(pairs + 16, 0);
    std::vector<int16_t> y2 = y1, u2 = u1, v2 = v1;
    scaled_rows::BgraRowToSamplesPortable(row.pixels.data(), width, y1.data(), u1.data(), v1.data());
    const int done = scaled_rows::BgraRowToSamplesAvx2(row.pixels.data(), width, y2.data(), u2.data(), v2.data());
    scaled_rows::BgraRowToSamplesFrom(done, row.pixels.data(), width, y2.data(), u2.data(), v2.data());
    EXPECT_EQ(y1, y2) << width;
    EXPECT_EQ(u1, u2) << width;
    EXPECT_EQ(v1, v2) << width;
  }
  // Samples at the ends of their range (and beyond, as an overshooting down step leaves them).
  std::uniform_int_distribution<int> sample(-4000, 20000);
  for (auto [source, target] : {std::pair{3840, 1920}, std::pair{2560, 1920}, std::pair{1920, 1280},
                                std::pair{1919, 1919}, std::pair{100, 17}, std::pair{3840, 352}, std::pair{9, 8},
                                std::pair{31, 16}, std::pair{32, 15}, std::pair{33, 17}, std::pair{65, 33}}) {
    ScaleFilter filter;
    ASSERT_TRUE(filter.Build(source, target));
    // The samples after the source stay zero; they are there for reads of padded taps at the right
    // end of the row.
    std::vector<int16_t> in(static_cast<size_t>(source) + scaled_rows::kRowPadding, 0);
    // Samples 0, 7, 14 and so on are at the top of the range and the rest are random, so sums that
    // overshoot white and ones that fall below black both have to be clamped alike in the two
    // forms.
    for (int i = 0; i < source; ++i) in[static_cast<size_t>(i)] = static_cast<int16_t>(i % 7 == 0 ? 20000 : sample(random));
    std::vector<uint8_t> plain(static_cast<size_t>(target)), fast(static_cast<size_t>(target));
    scaled_rows::ScaleRowPortable(in.data(), filter, plain.data());
    scaled_rows::ScaleRowFrom(scaled_rows::ScaleRowAvx2(in.data(), filter, fast.data()), in.data(), filter, fast.data());
    EXPECT_EQ(plain, fast) << source << "->" << target;

    // The same pair of sizes now serves as a vertical scaling: Taps() rows are blended into one
    // row of the source's width, with the weights of the middle output. For 3840 to 1920 that is 8
    // rows of 3840 samples and the weights of output 960.
    ScaleFilter down;
    ASSERT_TRUE(down.Build(source, target));
    std::vector<std::vector<int16_t>> rows(static_cast<size_t>(down.Taps()), std::vector<int16_t>(source));
    std::vector<const int16_t*> pointers;
    for (auto& r : rows) {
      for (int16_t& s : r) s = static_cast<int16_t>(sample(random));
      pointers.push_back(r.data());
    }
    std::vector<int16_t> blendPlain(static_cast<size_t>(source)), blendFast(static_cast<size_t>(source));
    const int16_t* weights = down.Weights(target / 2);
    scaled_rows::BlendRowsPortable(pointers.data(), weights, down.Taps(), source, blendPlain.data());
    scaled_rows::BlendRowsFrom(
        scaled_rows::BlendRowsAvx2(pointers.data(), weights, down.Taps(), source, blendFast.data()), pointers.data(),
        weights, down.Taps(), source, blendFast.data());
    EXPECT_EQ(blendPlain, blendFast) << source << "->" << target;
  }
}

TEST(ScaledConversion, VectorAndPlainFormsGiveTheSamePictureInsideItsPlanes) {
  for (const Scaling& s : ScalingTable()) {
    const test::BgraPicture source = RandomPicture(s.sourceWidth, s.sourceHeight, static_cast<uint32_t>(s.targetWidth));
    GuardedPlanes plain(s.targetWidth, s.targetHeight), fast(s.targetWidth, s.targetHeight);
    ConvertOwn(source, false, plain);
    ConvertOwn(source, true, fast);
    // The storage includes the guards, so equal vectors here and intact guards in fast below also
    // prove the guards of plain intact.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plain.storage[k], fast.storage[k]) << Name(s) << " plane " << k;
    EXPECT_TRUE(fast.GuardsIntact()) << Name(s);
  }
}

TEST(ScaledConversion, FlatColoursComeOutExactlyAtEverySize) {
  struct Colour {
    uint8_t b, g, r;
    uint8_t y, u, v;
  };
  // BT.601 limited range.
  const Colour colours[] = {{0, 0, 0, 16, 128, 128},    {255, 255, 255, 235, 128, 128}, {0, 0, 255, 81, 90, 240},
                            {0, 255, 0, 145, 54, 34},   {255, 0, 0, 41, 240, 110},      {128, 128, 128, 126, 128, 128}};
  for (const Scaling& s : ScalingTable()) {
    for (const Colour& c : colours) {
      test::BgraPicture source{s.sourceWidth, s.sourceHeight, {}};
      source.pixels.resize(static_cast<size_t>(s.sourceWidth) * s.sourceHeight * 4);
      for (size_t i = 0; i < source.pixels.size(); i += 4) {
        source.pixels[i] = c.b;
        source.pixels[i + 1] = c.g;
        source.pixels[i + 2] = c.r;
        source.pixels[i + 3] = 255;
      }
      GuardedPlanes out(s.targetWidth, s.targetHeight);
      ConvertOwn(source, true, out);
      const uint8_t expected[3] = {c.y, c.u, c.v};
      for (int k = 0; k < 3; ++k) {
        // Stops before the guards, which are checked on their own afterwards. The assertion ends
        // the test at the first wrong sample instead of reporting each of them.
        for (size_t i = 0; i < out.PlaneSize(k); ++i) {
          ASSERT_EQ(out.storage[k][i], expected[k]) << Name(s) << " plane " << k << " sample " << i;
        }
      }
      ASSERT_TRUE(out.GuardsIntact()) << Name(s);
    }
  }
}

// The same kernel applied the same way as libswscale's bicubic mode: the pictures agree
// within rounding on natural content, at every size of the table.
TEST(ScaledConversion, AgreesWithLibswscaleBicubic) {
  std::map<std::pair<int, int>, test::BgraPicture> sources;  // the 4K screen serves five cases
  for (const Scaling& s : ScalingTable()) {
    // Either dimension below 8 is enough to skip a case: 33x5 is left out, while 15x9 stays.
    if (s.targetWidth < 8 || s.targetHeight < 8) continue;  // libswscale treats tiny pictures its own way
    const std::pair<int, int> key{s.sourceWidth, s.sourceHeight};
    // Sources are made once for each size and kept until the test ends, so the 4K picture is not
    // generated again for each of its target sizes.
    if (!sources.count(key)) sources[key] = test::PhotoLikePicture(s.sourceWidth, s.sourceHeight);
    const test::BgraPicture& source = sources[key];
    GuardedPlanes own(s.targetWidth, s.targetHeight), bicubic(s.targetWidth, s.targetHeight);
    ConvertOwn(source, true, own);
    ConvertWithLibswscale(source, SWS_BICUBIC, bicubic);
    // For 8-bit samples with a peak of 255, 45 dB is a mean squared error of about 2, so a typical
    // difference of about one and a half levels.
    for (int k = 0; k < 3; ++k) EXPECT_GE(own.Psnr(k, bicubic), 45.0) << Name(s) << " plane " << k;
  }
}

// Against a high-quality reference of the same scaling (Lanczos, accurate rounding),
// the picture is at most half a decibel further away than libswscale's bicubic one, on
// every plane, on natural content and on fine detail.
TEST(ScaledConversion, QualityAgainstALanczosReferenceIsThatOfBicubic) {
  constexpr double kAllowedLossDb = 0.5;
  const char* const kPlaneNames[] = {"Y", "U", "V"};
  for (const Scaling& s : {Scaling{3840, 2160, 1920, 1080}, Scaling{2560, 1440, 1920, 1080},
                           Scaling{1920, 1080, 1280, 720}, Scaling{1366, 768, 858, 480}}) {
    std::vector<test::NamedPicture> pictures = test::NaturalPictures(s.sourceWidth, s.sourceHeight);
    pictures.push_back({"fine detail", test::FineDetailPicture(s.sourceWidth, s.sourceHeight)});
    for (const test::NamedPicture& named : pictures) {
      GuardedPlanes reference(s.targetWidth, s.targetHeight), bicubic(s.targetWidth, s.targetHeight),
          own(s.targetWidth, s.targetHeight);
      // Both candidates are measured against this third picture, so own is not rewarded for merely
      // copying the rounding of the bicubic mode.
      ConvertWithLibswscale(named.picture, SWS_LANCZOS | SWS_ACCURATE_RND, reference);
      ConvertWithLibswscale(named.picture, SWS_BICUBIC, bicubic);
      ConvertOwn(named.picture, true, own);
      for (int k = 0; k < 3; ++k) {
        const double ownDb = own.Psnr(k, reference), bicubicDb = bicubic.Psnr(k, reference);
        // Printed for passing cases too, so a slow loss of quality can be seen before it reaches
        // the limit.
        std::printf("%-22s %-12s %s: new path %.2f dB, libswscale bicubic %.2f dB\n", Name(s).c_str(),
                    named.name.c_str(), kPlaneNames[k], ownDb, bicubicDb);
        // The limit moves with the content: where bicubic reaches 40 dB, own needs 39.5. A fixed
        // limit would be too strict for fine detail or too loose for smooth pictures.
        EXPECT_GE(ownDb, bicubicDb - kAllowedLossDb) << Name(s) << " " << named.name << " " << kPlaneNames[k];
      }
    }
  }
}

TEST(ScaledConversion, PictureConverterChoosesItForScaledSizesUnlessLibswscaleIsAsked) {
  const test::BgraPicture source = test::GradientPicture(1920, 1080);
  PictureConverter converter;
  ASSERT_TRUE(converter.Prepare(1920, 1080, 1280, 720));
  EXPECT_FALSE(converter.Unscaled());
  EXPECT_FALSE(converter.UsesLibswscale());
  GuardedPlanes viaConverter(1280, 720), direct(1280, 720);
  ASSERT_TRUE(converter.Convert(source.pixels.data(), viaConverter.picture));
  ConvertOwn(source, true, direct);
  // Flags alone would not show which path ran, so the output is also compared, byte for byte, with
  // a direct run of the scaled converter.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(viaConverter.storage[k], direct.storage[k]);

  converter.SetScaledConversion(ScaledConversion::kLibswscaleBicubic);
  // Prepared again although the sizes are the same, so that the newly set conversion is in force
  // before the next Convert.
  ASSERT_TRUE(converter.Prepare(1920, 1080, 1280, 720));
  EXPECT_TRUE(converter.UsesLibswscale());
  GuardedPlanes viaLibswscale(1280, 720), bicubic(1280, 720);
  ASSERT_TRUE(converter.Convert(source.pixels.data(), viaLibswscale.picture));
  ConvertWithLibswscale(source, SWS_BICUBIC, bicubic);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(viaLibswscale.storage[k], bicubic.storage[k]);

  converter.SetScaledConversion(ScaledConversion::kOwnCubic);
  // Equal sizes need no scaling, so neither the scaled path nor libswscale should be in use here.
  ASSERT_TRUE(converter.Prepare(1920, 1080, 1920, 1080));  // unscaled: the direct conversion
  EXPECT_TRUE(converter.Unscaled());
  EXPECT_FALSE(converter.UsesLibswscale());
}

}  // namespace
}  // namespace castora
