#pragma once
// Pictures of windows for the Windows window tests: the pixels of a window as the screen
// shows it, saved as a PNG file, and a check that a font draws two characters as two
// different glyphs (a font without them draws the same empty box for both).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace castora::test {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top-down rows, 3 bytes a pixel

  uint32_t Pixel(int x, int y) const;  // 0x00RRGGBB
  // How many different colours the picture holds (a blank window has one or two).
  size_t DistinctColours() const;
};

// Copies a rectangle of the screen (desktop coordinates) as the screen shows it.
Picture CaptureScreenArea(const RECT& area);
// Brings the window to the top (unless raise is false: a popup menu stays as it is),
// lets it paint, and copies its rectangle off the screen.
Picture CaptureWindow(HWND window, bool raise = true);
// Writes the picture as an 8-bit RGB PNG (stored, uncompressed deflate blocks).
bool SavePng(const Picture& picture, const std::string& path);

// Draws each character alone in the font and compares the two drawings: true when both
// leave ink and differ. Missing glyphs (boxes, or nothing) give false.
bool DrawsDistinctGlyphs(HFONT font, wchar_t first, wchar_t second);

// The folder for a test's pictures: $CASTORA_SCREENSHOTS when set, else
// $CASTORA_TEST_TMP/screenshots (the run's temporary folder), else one in the system's
// temporary folder; created when missing; ends with a backslash.
std::string ScreenshotFolder();

}  // namespace castora::test
