#pragma once
// The run's Xorg with the dummy video driver (started by scripts/run-tests), as the
// display of this test process, and what the tests read from it and draw on it.
#include <string>
#include <vector>

#include "platform/randr/randr_display.h"

namespace castora::test {

// Points DISPLAY at the dummy server (the display it named before stays in
// CASTORA_PLAIN_DISPLAY); false when the run has none.
bool UseDummyDisplay();

struct ActiveOutput {
  std::string name;
  OutputRect rect;
};
std::vector<ActiveOutput> ActiveOutputs();
// Width and height of the X screen.
std::pair<int, int> ScreenSize();

// A mapped window filled with one colour (0xRRGGBB) at a place of the desktop; closed
// with the object.
class ColouredWindow {
 public:
  ColouredWindow(int x, int y, int width, int height, uint32_t rgb);
  ~ColouredWindow();
  ColouredWindow(const ColouredWindow&) = delete;
  ColouredWindow& operator=(const ColouredWindow&) = delete;

 private:
  struct Impl;
  Impl* impl_;
};

// Reads the lines of a text file from a byte offset on.
std::string ReadFrom(const std::string& path, long offset);
long FileSize(const std::string& path);

}  // namespace castora::test
