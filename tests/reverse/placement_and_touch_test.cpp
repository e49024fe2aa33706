// Window placement formulas, the presenter's quad and the reverse-touch coordinate rule.
#include <gtest/gtest.h>

#include "reverse/player_placement.h"
#include "reverse/presenter_quad.h"
#include "reverse/rev_touch.h"

namespace castora {
namespace {

struct PlacementCase {
  PlayerSize desktop;
  int width, height;
  PlayerRect expected;
};

TEST(PlayerPlacement, FullScreenVariant) {
  const PlacementCase cases[] = {
      // Landscape: the whole desktop.
      {{1920, 1080}, 1280, 720, {0, 0, 1920, 1080}},
      {{1920, 1080}, 1920, 1080, {0, 0, 1920, 1080}},
      // Portrait on a landscape desktop: S = 1080 * 720 / 1280 = 607 (toward zero).
      {{1920, 1080}, 720, 1280, {656, 0, 1263, 1080}},
      {{1920, 1080}, 1080, 1920, {656, 0, 1263, 1080}},
      // A square picture is not landscape: a band as wide as the desktop is high.
      {{1920, 1080}, 500, 500, {420, 0, 1500, 1080}},
      // A band wider than the desktop reaches beyond both edges, still centred.
      {{800, 1280}, 1000, 1010, {-233, 0, 1033, 1280}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FullScreenPlacement(c.desktop, c.width, c.height), c.expected)
        << c.width << "x" << c.height << " on " << c.desktop.width << "x" << c.desktop.height;
}

TEST(PlayerPlacement, WindowedVariantIsHalfTheDesktopCentred) {
  PlayerRect r = WindowedPlacement({1920, 1080});
  EXPECT_EQ(r, (PlayerRect{473, 252, 473 + 975, 252 + 576}));
  // Odd desktop sizes divide toward zero at every step.
  EXPECT_EQ(WindowedPlacement({1366, 769}), (PlayerRect{334, 174, 334 + 698, 174 + 420}));
}

struct TouchCase {
  double x, y;
  int clientWidth, clientHeight;
  RevTouchPoint expected;
};

TEST(RevTouch, CoordinatesScaleToTheClientAreaAndClamp) {
  // The player placed on a 1920 x 1080 desktop: a 975 x 576 client area.
  const TouchCase cases[] = {
      {487.5, 288, 975, 576, {4096, 4096}},   // the centre
      {0, 0, 975, 576, {0, 0}},               // top-left corner
      {974, 0, 975, 576, {8183, 0}},          // top-right pixel
      {0, 575, 975, 576, {0, 8177}},          // bottom-left pixel
      {974, 575, 975, 576, {8183, 8177}},     // bottom-right pixel
      {974.9, 575.9, 975, 576, {8191, 8190}}, // near its far edges, still inside
      {975, 576, 975, 576, {8191, 8191}},     // the edge itself clamps to 8191
      {3000, 100, 975, 576, {8191, 1422}},    // dragged beyond the right edge
      {-5, -1, 975, 576, {0, 0}},             // left of and above the client area
      {-32768, 32767, 975, 576, {0, 8191}},
      {10, 10, 0, 0, {8191, 8191}},           // no client area: no division, no crash
      {0, 0, 0, 0, {0, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleRevTouch(c.x, c.y, c.clientWidth, c.clientHeight), c.expected)
        << c.x << "," << c.y << " in " << c.clientWidth << "x" << c.clientHeight;
}

TEST(RevTouch, FrameLayout) {
  RevTouchFrame press = BuildRevTouchFrame(kRevTouchPress, 0, 0, 1024, 576, 0x01020304);
  const uint8_t expected[19] = {0x00, 0xAA, 0x55, 0xFF, 19, 0, 0, 0, 0x04, 0x03,
                                0x02, 0x01, 1,    7,    1, 0, 0, 0, 0};
  EXPECT_EQ(0, memcmp(press.data(), expected, sizeof expected));

  RevTouchFrame release = BuildRevTouchFrame(kRevTouchRelease, 3000, 288, 1024, 576, 0);
  EXPECT_EQ(release[13], 4);
  EXPECT_EQ(release[15] | release[16] << 8, 8191);
  EXPECT_EQ(release[17] | release[18] << 8, 4096);
}

TEST(PresenterQuad, FourVerticesOffsetByHalfAPixel) {
  struct Corner {
    float x, y, u, v;
  } expected[] = {{0.5f, 0.5f, 0.f, 0.f}, {1280.5f, 0.5f, 1.f, 0.f}, {0.5f, 720.5f, 0.f, 1.f}, {1280.5f, 720.5f, 1.f, 1.f}};
  std::vector<QuadVertex> v = QuadVertices(1280, 720);
  ASSERT_EQ(v.size(), kQuadVertexCount);
  EXPECT_EQ(v.size() * sizeof(QuadVertex), 112u);
  for (size_t i = 0; i < v.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, expected[i].x);
    EXPECT_FLOAT_EQ(v[i].y, expected[i].y);
    EXPECT_FLOAT_EQ(v[i].z, 0.f);
    EXPECT_FLOAT_EQ(v[i].rhw, 1.f);
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[i].u, expected[i].u);
    EXPECT_FLOAT_EQ(v[i].v, expected[i].v);
  }
}

}  // namespace
}  // namespace castora
