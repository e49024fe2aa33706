#pragma once
// Size and placement of the main dialog and its controls, from the desktop rectangle,
// by the dialog's integer formulas. Pure: no window system involved.
#include <array>

namespace castora {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PictureSize {
  int width = 0, height = 0;
};

// The two picture sets: large when the scale width is 1920, small below.
struct PictureSet {
  bool large = true;
  PictureSize close, minimise, settings, padlock;
};
PictureSet PictureSetFor(int scaleWidth);

constexpr int kBackgroundWidth = 643;   // picture 136, both sets
constexpr int kBackgroundHeight = 308;
constexpr int kTemplateWidthDlu = 187;  // template 129
constexpr int kTemplateHeightDlu = 88;

struct MainDialogLayout {
  int scaleWidth = 0;
  PictureSet pictures;
  PixelRect dialog;  // screen position and size (W x H)
  // Positions below are inside the dialog.
  PixelRect list;
  PixelRect close, minimise, settings, padlock;
  PixelRect connect, mirror, revMirror;
  PixelRect status, prompt;
  // The eight PIN boxes in display order (1038, 1037, 1039 … 1043, 1046); Pin6 uses 1..6.
  std::array<PixelRect, 8> pinBoxes{};
  int pinFontHeight = 0;
  int promptFontHeight = 0;
  // The tallest character cells (pixels) that fit the status line and the text buttons.
  // Their boxes scale with the desktop width; the dialog's own font does not, so a view
  // draws them in that font only while its cells are no taller than these.
  int statusTextMaxHeight = 0;
  int buttonTextMaxHeight = 0;
  // List columns: DEV IP, DEV NAME, DEV VER.
  std::array<int, 3> listColumns{};
};

// desktop: the desktop window's rectangle (left, top, right, bottom as x, y, x+w, y+h).
MainDialogLayout ComputeMainDialogLayout(int desktopLeft, int desktopTop, int desktopRight, int desktopBottom);

// Column widths of the receiver list for a list control w pixels wide.
std::array<int, 3> ListColumnWidths(int listWidth);

}  // namespace castora
