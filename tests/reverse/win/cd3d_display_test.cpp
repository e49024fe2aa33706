// The Direct3D 9 presenter under Wine: what it writes into the texture, what reaches the
// screen (read back through GDI), a device reset, and its calls once released or
// without a window. The test thread owns the window; the presenter runs on another
// thread, as the player thread draws into the user-interface thread's window.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "reverse/win/cd3d_display.h"
#include "reverse/win/win_player_window.h"
#include "win_player_support.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using testing::GrabScreen;
using testing::PumpUntil;
using testing::RunWhilePumping;

constexpr uint32_t kPictureWidth = 64;
constexpr uint32_t kPictureHeight = 32;
constexpr RECT kWindowRect{200, 100, 200 + 512, 100 + 256};  // the picture stretched 8 times

struct Quadrant {
  const char* name;
  uint8_t r, g, b;
};
// Left to right, top to bottom.
constexpr std::array<Quadrant, 4> kQuadrants{{
    {"red", 220, 20, 30},
    {"green", 10, 200, 40},
    {"blue", 30, 40, 230},
    {"grey-yellow", 180, 170, 60},
}};

const Quadrant& QuadrantAt(uint32_t x, uint32_t y) {
  return kQuadrants[(y >= kPictureHeight / 2 ? 2 : 0) + (x >= kPictureWidth / 2 ? 1 : 0)];
}

std::vector<uint8_t> QuadrantPicture() {
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < kPictureHeight; ++y)
    for (uint32_t x = 0; x < kPictureWidth; ++x) {
      const Quadrant& q = QuadrantAt(x, y);
      rgb.insert(rgb.end(), {q.r, q.g, q.b});
    }
  return rgb;
}

// The middle of each quadrant of the window as the screen shows it against the picture
// (or opaque black): empty when all four match.
std::string Mismatch(const testing::Screen& screen, bool black) {
  constexpr int kTolerance = 2;  // RGB in, RGB out: rounding only
  const int w = kWindowRect.right - kWindowRect.left, h = kWindowRect.bottom - kWindowRect.top;
  std::string mismatch;
  for (int i = 0; i < 4; ++i) {
    const int x = kWindowRect.left + w / 4 + (i % 2) * w / 2;
    const int y = kWindowRect.top + h / 4 + (i / 2) * h / 2;
    const uint32_t p = screen.At(x, y);
    const Quadrant& q = kQuadrants[i];
    const int r = black ? 0 : q.r, g = black ? 0 : q.g, b = black ? 0 : q.b;
    if (std::abs(testing::Red(p) - r) > kTolerance || std::abs(testing::Green(p) - g) > kTolerance ||
        std::abs(testing::Blue(p) - b) > kTolerance) {
      char line[96];
      std::snprintf(line, sizeof line, "%s at %d,%d shows %06x; ", black ? "black" : q.name, x, y, p);
      mismatch += line;
    }
  }
  return mismatch;
}

void ExpectShown(bool black) {
  PumpUntil([&] { return Mismatch(GrabScreen(), black).empty(); }, 5s);
  EXPECT_EQ(Mismatch(GrabScreen(), black), "");
}

// The full-screen player window, placed and shown by the test thread itself.
std::shared_ptr<WinPlayerWindow> ShownWindow() {
  auto window = WinPlayerWindow::Create(PlayerWindowVariant::kFullScreen, nullptr);
  HWND hwnd = window->Handle();
  if (hwnd) {
    SetWindowPos(hwnd, HWND_TOPMOST, kWindowRect.left, kWindowRect.top, kWindowRect.right - kWindowRect.left,
                 kWindowRect.bottom - kWindowRect.top, SWP_SHOWWINDOW);
    testing::Pump(100ms);
  }
  return window;
}

TEST(CD3DDisplayTest, DrawsThePictureStretchedOverTheWindowInRgbOrder) {
  auto window = ShownWindow();
  ASSERT_TRUE(window->Exists());
  CD3DDisplay display;
  std::optional<PresenterResult> init, texture, render;
  std::vector<uint32_t> texels;
  RunWhilePumping([&] {
    init = display.Init(window, kPictureWidth, kPictureHeight);
    texture = display.CreateTexture();
    display.CreateQuad();
    std::vector<uint8_t> picture = QuadrantPicture();
    display.UploadRGB(picture.data());
    display.ReadTexture(&texels);
    render = display.Render();
  });
  ASSERT_EQ(init, PresenterResult::kOk);
  EXPECT_TRUE(display.Initialised());
  EXPECT_EQ(texture, PresenterResult::kOk);
  EXPECT_EQ(render, PresenterResult::kOk);
  // In memory each texel is B, G, R, 255.
  ASSERT_EQ(texels.size(), size_t{kPictureWidth} * kPictureHeight);
  for (uint32_t y : {0u, kPictureHeight - 1}) {
    for (uint32_t x : {0u, kPictureWidth - 1}) {
      const Quadrant& q = QuadrantAt(x, y);
      EXPECT_EQ(texels[y * kPictureWidth + x], 0xFF000000u | uint32_t{q.r} << 16 | uint32_t{q.g} << 8 | q.b)
          << q.name;
    }
  }
  ExpectShown(false);

  // Without a picture the texture is opaque black.
  RunWhilePumping([&] {
    display.UploadRGB(nullptr);
    display.ReadTexture(&texels);
    display.Render();
  });
  for (uint32_t t : texels) ASSERT_EQ(t, 0xFF000000u);
  ExpectShown(true);

  // A reset keeps the managed texture and rebuilds the quad and the states.
  int reset = -2;
  RunWhilePumping([&] {
    std::vector<uint8_t> picture = QuadrantPicture();
    display.UploadRGB(picture.data());
    reset = display.ResetDevice();
    render = display.Render();
  });
  EXPECT_EQ(reset, 0);
  EXPECT_EQ(render, PresenterResult::kOk);
  ExpectShown(false);

  // Released: every call is skipped.
  RunWhilePumping([&] {
    display.ReleaseAll();
    render = display.Render();
    texture = display.CreateTexture();
    display.CreateQuad();
  });
  EXPECT_FALSE(display.Initialised());
  EXPECT_EQ(render, PresenterResult::kFailed);
  EXPECT_EQ(texture, PresenterResult::kFailed);
  EXPECT_EQ(display.UploadRGB(nullptr), PresenterResult::kFailed);
}

TEST(CD3DDisplayTest, DrawingIntoAWindowTheUserClosedFailsQuietly) {
  auto window = ShownWindow();
  ASSERT_TRUE(window->Exists());
  CD3DDisplay display;
  RunWhilePumping([&] {
    ASSERT_EQ(display.Init(window, kPictureWidth, kPictureHeight), PresenterResult::kOk);
    display.CreateTexture();
    display.CreateQuad();
  });
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(window->Exists());
  RunWhilePumping([&] {
    std::vector<uint8_t> picture = QuadrantPicture();
    display.UploadRGB(picture.data());
    display.Render();  // presents nowhere; no crash
    display.ReleaseAll();
  });
  EXPECT_FALSE(display.Initialised());
}

TEST(CD3DDisplayTest, InitFailsWithoutAWindowOrPicture) {
  auto window = ShownWindow();
  struct Case {
    const char* name;
    std::shared_ptr<PlayerWindow> window;
    uint32_t width, height;
  } cases[] = {
      {"no window", nullptr, kPictureWidth, kPictureHeight},
      {"empty picture", window, 0, kPictureHeight},
  };
  for (const Case& c : cases) {
    CD3DDisplay display;
    EXPECT_EQ(display.Init(c.window, c.width, c.height), PresenterResult::kFailed) << c.name;
    EXPECT_FALSE(display.Initialised()) << c.name;
    EXPECT_EQ(display.Render(), PresenterResult::kFailed) << c.name;
  }
}

}  // namespace
}  // namespace castora
