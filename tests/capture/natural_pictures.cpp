/*
 * Makes test images along two paths that end in the same layout, packed BGRA with alpha 255. The
 * text page and the desktop are painted with Qt into a QImage, which FromImage copies out; the
 * photo, gradient and fine-detail pictures compute each pixel and store it through Put. The
 * painting functions call EnsureGuiApplication first because Qt needs an application object before
 * it can draw text. Random generators are seeded afresh inside each call, so the order of calls
 * does not change a picture.
 */
#include "natural_pictures.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

namespace castora::test {
namespace {

constexpr int kBytesPerPixel = 4;
// Shared by the desktop's window layout and the photo's noise; a new value changes both pictures.
constexpr uint32_t kSeed = 20261214;
// Text height relative to the picture: a 13-pixel font on a 1080-line screen, twice that
// on a HiDPI 2160-line one.
constexpr double kTextHeightPerLine = 13.0 / 1080.0;
// Lattice points per side of a noise grid. Lookups wrap at this size, so the pattern repeats every
// 257 cells.
constexpr int kNoiseGrid = 257;
constexpr int kNoiseOctaves = 7;

// Keeps an application object that already exists, whatever its platform. Otherwise it creates one
// that is never deleted. argc and argv are static because Qt holds on to them for as long as the
// application lives.
void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  static int argc = 3;
  static char name[] = "castora-tests";
  static char platformOption[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, platformOption, platform, nullptr};
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
}

// Expects a 32-bit image: each row is copied as width * 4 bytes, row by row, so the result has no
// padding whatever the image's own stride.
BgraPicture FromImage(const QImage& image) {
  BgraPicture picture{image.width(), image.height(), {}};
  picture.pixels.resize(static_cast<size_t>(image.width()) * image.height() * kBytesPerPixel);
  for (int y = 0; y < image.height(); ++y) {
    // RGB32 is 0xffRRGGBB per pixel: B, G, R, A in memory on a little-endian machine.
    std::copy_n(image.constScanLine(y), static_cast<size_t>(image.width()) * kBytesPerPixel,
                picture.pixels.begin() + static_cast<long>(y) * image.width() * kBytesPerPixel);
  }
  return picture;
}

// 1080 lines give 13 pixels and 720 give 9 (8.67 rounded); 360 would give 4, so the floor of 8
// applies.
int TextPixels(int height) { return std::max(8, static_cast<int>(std::lround(height * kTextHeightPerLine))); }

const char* const kLines[] = {
    "Quarterly review: revenue 4,218,930 (+7.4%), margin 31.2%, headcount 112",
    "The quick brown fox jumps over the lazy dog. 0123456789 !@#$%^&*()[]{}",
    "Meeting room B, 14:30 - agenda: roadmap, hiring plan, budget for Q3/Q4",
    "int main(int argc, char** argv) { return Run(Parse(argc, argv)); }",
    "Sphinx of black quartz, judge my vow. ilI1| oO0 rn m vv w ,.;:'\"",
};

// Only the left, top and bottom of the area are used; lines are neither wrapped nor clipped to its
// width. y is the text baseline, so the first line sits one line height below the top. At 13
// pixels the line height is 19.
void DrawTextBlock(QPainter& painter, const QRect& area, int pixels, const QColor& colour) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setHintingPreference(QFont::PreferFullHinting);
  painter.setFont(font);
  painter.setPen(colour);
  const int lineHeight = pixels * 3 / 2;
  int line = 0;
  for (int y = area.top() + lineHeight; y < area.bottom(); y += lineHeight, ++line) {
    painter.drawText(area.left(), y, QString::fromLatin1(kLines[line % std::size(kLines)]));
  }
}

// Maps 0..1 to 0..255 with rounding, so 0.5 gives 128, and clamps what lies outside. The long
// limits match the return type of lround, as std::clamp needs one type.
uint8_t Channel(double value) { return static_cast<uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L)); }

// No bounds check: x and y must lie inside the picture, and pixels must already have its full
// size.
void Put(BgraPicture& p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t* px = &p.pixels[(static_cast<size_t>(y) * p.width + x) * kBytesPerPixel];
  px[0] = b;
  px[1] = g;
  px[2] = r;
  px[3] = 255;
}

}  // namespace

BgraPicture TextPage(int width, int height) {
  EnsureGuiApplication();
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(250, 250, 247));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const int pixels = TextPixels(height);
  DrawTextBlock(painter, QRect(pixels, 0, width - 2 * pixels, height / 2), pixels, QColor(20, 20, 20));
  DrawTextBlock(painter, QRect(pixels, height / 2, width / 2, height / 2), pixels * 2, QColor(30, 60, 160));
  DrawTextBlock(painter, QRect(width / 2 + pixels, height / 2, width / 2 - 2 * pixels, height / 2), pixels,
                QColor(170, 30, 30));
  // Painting must be finished before the pixels are copied out.
  painter.end();
  return FromImage(image);
}

BgraPicture DesktopPicture(int width, int height) {
  EnsureGuiApplication();
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient wallpaper(0, 0, width, height);
  wallpaper.setColorAt(0, QColor(24, 64, 120));
  wallpaper.setColorAt(1, QColor(90, 150, 190));
  painter.fillRect(0, 0, width, height, wallpaper);
  const int pixels = TextPixels(height);
  std::mt19937 random(kSeed);
  for (int window = 0; window < 5; ++window) {
    // The draws run in the order w, h, x, y, so an extra draw shifts everything after it. Width
    // and height must be at least 4, or the modulo divides by zero. At 1920 wide, w is 640 to
    // 1119, which leaves room for x and keeps the window inside the picture.
    const int w = width / 3 + static_cast<int>(random() % static_cast<unsigned>(width / 4));
    const int h = height / 3 + static_cast<int>(random() % static_cast<unsigned>(height / 4));
    const int x = static_cast<int>(random() % static_cast<unsigned>(width - w));
    const int y = static_cast<int>(random() % static_cast<unsigned>(height - h));
    painter.fillRect(x + pixels / 2, y + pixels / 2, w, h, QColor(0, 0, 0, 60));  // shadow
    painter.fillRect(x, y, w, h, QColor(246, 246, 246));
    painter.fillRect(x, y, w, pixels * 2, window % 2 ? QColor(45, 95, 180) : QColor(60, 60, 66));
    painter.setPen(QColor(150, 150, 150));
    // A one-pixel pen draws a rectangle one pixel larger than asked, so w - 1 and h - 1 keep the
    // border on the window's own edge.
    painter.drawRect(x, y, w - 1, h - 1);
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(x + pixels, y + pixels * 3 / 2, QStringLiteral("Window %1 - Document.txt").arg(window));
    DrawTextBlock(painter, QRect(x + pixels, y + pixels * 2, w - 2 * pixels, h - pixels * 3), pixels,
                  QColor(25, 25, 25));
    // Placed from the right edge inwards, two text heights apart and one and a half wide, which
    // leaves a gap of half a text height.
    for (int icon = 0; icon < 4; ++icon) {  // toolbar buttons
      painter.fillRect(x + w - (icon + 1) * pixels * 2, y + pixels / 3, pixels * 3 / 2, pixels * 4 / 3,
                       QColor::fromHsv(icon * 80, 160, 230));
    }
  }
  painter.fillRect(0, height - pixels * 3, width, pixels * 3, QColor(32, 32, 36));  // task bar
  painter.end();
  return FromImage(image);
}

BgraPicture PhotoLikePicture(int width, int height) {
  // Value noise in several octaves per channel, mixed like the colours of a landscape,
  // with a few hard-edged shapes (a horizon, a sun) on top.
  BgraPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * kBytesPerPixel)};
  std::mt19937 random(kSeed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> grids[3];
  for (auto& grid : grids) {
    grid.resize(static_cast<size_t>(kNoiseGrid) * kNoiseGrid);
    for (float& value : grid) value = unit(random);
  }
  // Blends the four surrounding lattice values. The 3t² - 2t³ weight is flat at both ends, which
  // avoids creases along cell borders: 0.25 becomes 0.156 and 0.5 stays 0.5. Coordinates must not
  // be negative, because the cast truncates towards zero.
  auto noise = [&](const std::vector<float>& grid, double x, double y) {
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    double fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int a, int b) { return grid[static_cast<size_t>(b % kNoiseGrid) * kNoiseGrid + a % kNoiseGrid]; };
    return (at(xi, yi) * (1 - fx) + at(xi + 1, yi) * fx) * (1 - fy) + (at(xi, yi + 1) * (1 - fx) + at(xi + 1, yi + 1) * fx) * fy;
  };
  const double baseFrequency = 6.0 / height;  // the same scene at every size
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double v[3];
      for (int c = 0; c < 3; ++c) {
        // Each octave halves the amplitude and doubles the frequency. Seven octaves add up to at
        // most 127/128, so v stays below 1 and the colour mixes below stay within range.
        double sum = 0, amplitude = 0.5, frequency = baseFrequency;
        for (int octave = 0; octave < kNoiseOctaves; ++octave) {
          sum += amplitude * noise(grids[c], x * frequency, y * frequency);
          amplitude *= 0.5;
          frequency *= 2.0;
        }
        v[c] = sum;
      }
      // The horizon waves between 40% and 50% of the height: on 1080 lines, between rows 432 and
      // 540.
      const bool sky = y < height * (0.45 + 0.05 * std::sin(x * 6.0 / width));
      double r, g, b;
      if (sky) {
        r = 0.35 + 0.3 * v[0];
        g = 0.55 + 0.3 * v[0];
        b = 0.85 + 0.15 * v[1];
      } else {
        r = 0.25 + 0.6 * v[0] * v[1];
        g = 0.35 + 0.5 * v[1];
        b = 0.15 + 0.3 * v[2];
      }
      const double dx = x - width * 0.7, dy = y - height * 0.2;
      // The sun's radius is about 6.3% of the height, 68 pixels on 1080 lines. It replaces the sky
      // colour set above.
      if (dx * dx + dy * dy < height * height * 0.004) r = g = 1.0, b = 0.85;
      Put(p, x, y, Channel(r), Channel(g), Channel(b));
    }
  }
  return p;
}

BgraPicture GradientPicture(int width, int height) {
  BgraPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * kBytesPerPixel)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      // Red rises to the right and green downwards, while blue runs through almost two sine waves
      // along the diagonal.
      Put(p, x, y, Channel(fx), Channel(fy), Channel(0.5 + 0.5 * std::sin(6.0 * (fx + fy))));
    }
  }
  return p;
}

BgraPicture FineDetailPicture(int width, int height) {
  BgraPicture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * kBytesPerPixel)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int band = x * 4 / width;
      bool on;
      switch (band) {
        case 0: on = (x + y) % 2 == 0; break;          // one-pixel checkerboard
        case 1: on = y % 3 == 0; break;                // one-pixel lines
        case 2: on = (x / 2 + y / 2) % 2 == 0; break;  // two-pixel checkerboard
        default: {                                     // converging stripes
          // Rings around the middle of the right edge, narrowing with distance r: a light and dark
          // pair is about width / (8r) pixels wide. At 1920 that is 8 pixels at r = 30 and 2 at r
          // = 120.
          const double dx = x - width, dy = y - height / 2.0;
          on = std::fmod((dx * dx + dy * dy) * 8.0 / width, 2.0) < 1.0;
        }
      }
      // Eight horizontal bands cross the four patterns, so each pattern appears both in black and
      // white and in red and green. On 1080 lines a band is 135 rows.
      const bool coloured = (y * 8 / height) % 2 == 1;
      if (coloured) {
        Put(p, x, y, on ? 230 : 20, on ? 40 : 200, on ? 40 : 60);
      } else {
        const uint8_t level = on ? 255 : 0;
        Put(p, x, y, level, level, level);
      }
    }
  }
  return p;
}

// The fine-detail pattern is not in this list; callers get it from FineDetailPicture.
std::vector<NamedPicture> NaturalPictures(int width, int height) {
  return {{"text", TextPage(width, height)},
          {"desktop", DesktopPicture(width, height)},
          {"photo", PhotoLikePicture(width, height)},
          {"gradient", GradientPicture(width, height)}};
}

}  // namespace castora::test
