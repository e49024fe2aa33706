#include "ui/core/main_dialog_layout.h"

#include <algorithm>

namespace castora {
namespace {

constexpr int kFullScaleWidth = 1920;
constexpr double kTitleBandDivisor = 8.5;  // the list starts below H / 8.5
constexpr int kStatusTextMarginPx = 2;     // an empty row or two below the status text
constexpr int kButtonTextShareNum = 2;     // a caption's cell takes two thirds of its button
constexpr int kButtonTextShareDen = 3;

// A template rectangle in dialog units scaled to the sized dialog.
PixelRect Scale(int x, int y, int w, int h, int W, int H) {
  return {x * W / kTemplateWidthDlu, y * H / kTemplateHeightDlu, w * W / kTemplateWidthDlu,
          h * H / kTemplateHeightDlu};
}

// Centred horizontally, template top and size.
PixelRect CentredLine(int top, int w, int h, int W, int H) {
  const int width = w * W / kTemplateWidthDlu;
  return {(W - width) / 2, top * H / kTemplateHeightDlu, width, h * H / kTemplateHeightDlu};
}

int TitleBandY(int H, int pictureHeight) {
  return static_cast<int>((H / kTitleBandDivisor - pictureHeight) * 0.5);
}

}  // namespace

PictureSet PictureSetFor(int scaleWidth) {
  if (scaleWidth >= kFullScaleWidth) return {true, {26, 26}, {26, 26}, {36, 31}, {74, 74}};
  return {false, {18, 18}, {18, 18}, {26, 22}, {52, 52}};
}

std::array<int, 3> ListColumnWidths(int w) { return {w * 200 / 630, w * 240 / 630, w * 160 / 630}; }

MainDialogLayout ComputeMainDialogLayout(int left, int top, int right, int bottom) {
  MainDialogLayout l;
  (void)left;
  (void)top;
  l.scaleWidth = std::min(right - left, kFullScaleWidth);
  l.pictures = PictureSetFor(l.scaleWidth);

  const int W = kBackgroundWidth * l.scaleWidth / kFullScaleWidth;
  const int H = kBackgroundHeight * l.scaleWidth / kFullScaleWidth;
  // Centred on the desktop: the dialog is first sized at the origin, so its right and
  // bottom equal its width and height.
  l.dialog = {right / 2 - W / 2, bottom / 2 - H / 2, W, H};

  const double band = H / kTitleBandDivisor;
  l.list = {2, static_cast<int>(band), W - 4, static_cast<int>(2 * H / 3 - band)};
  l.listColumns = ListColumnWidths(l.list.width);

  const PictureSet& p = l.pictures;
  l.close = {W - 2 * p.close.width, TitleBandY(H, p.close.height), p.close.width, p.close.height};
  l.minimise = {W - 4 * p.minimise.width, TitleBandY(H, p.minimise.height), p.minimise.width,
                p.minimise.height};
  l.settings = {2, H - p.settings.height - 4, p.settings.width, p.settings.height};
  // The padlock keeps its template place (7, 17), in the pixels of the full-size template.
  l.padlock = {7 * kBackgroundWidth / kTemplateWidthDlu, 17 * kBackgroundHeight / kTemplateHeightDlu,
               p.padlock.width, p.padlock.height};

  l.connect = Scale(15, 66, 45, 11, W, H);
  l.mirror = Scale(125, 66, 45, 11, W, H);
  l.revMirror = Scale(70, 66, 45, 11, W, H);
  l.status = CentredLine(24, 122, 8, W, H);
  l.prompt = CentredLine(32, 122, 11, W, H);

  const int boxW = 22 * W / kTemplateWidthDlu;
  const int boxH = 22 * H / kTemplateHeightDlu;
  const int boxTop = 48 * H / kTemplateHeightDlu;
  const int m = (W - 132 * W / kTemplateWidthDlu) / 2;  // centres six boxes
  // Display order: 1038, 1037, 1039, 1040, 1041, 1042, 1043, 1046.
  l.pinBoxes[0] = {m - 22 * W / kTemplateWidthDlu, boxTop, boxW, boxH};
  for (int i = 0; i < 6; ++i) l.pinBoxes[1 + i] = {m + (22 * i) * W / kTemplateWidthDlu, boxTop, boxW, boxH};
  l.pinBoxes[7] = {m + 132 * W / kTemplateWidthDlu, boxTop, boxW, boxH};

  l.statusTextMaxHeight = l.status.height - kStatusTextMarginPx;
  l.buttonTextMaxHeight = l.connect.height * kButtonTextShareNum / kButtonTextShareDen;

  l.pinFontHeight = p.large ? 62 : 42;
  l.promptFontHeight = p.large ? 36 : 28;
  return l;
}

}  // namespace castora
