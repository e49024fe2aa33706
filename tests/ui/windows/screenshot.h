#pragma once
// A screenshot of a screen rectangle (read from the screen's device context, as a user
// sees it) and its PNG file.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace castora::test {

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  // The pixel at (x, y) of the rectangle as red, green, blue.
  void At(int x, int y, int* r, int* g, int* b) const;
};

Screenshot CaptureScreen(const RECT& area);
// Writes an 8-bit RGB PNG (stored, not compressed). False when the file cannot be written.
bool SavePng(const Screenshot& shot, const std::wstring& path);

}  // namespace castora::test
