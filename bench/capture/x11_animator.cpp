// Moving content on the X display named by DISPLAY, for capture benchmarks: a colour
// gradient background that moves every PERIOD frames (120 unless given; 1 or 2 for full
// motion) and a few blocks that move every 1/60 s. Runs until killed.
//
//   bench-x11-animator [PERIOD]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const unsigned period = argc > 1 && std::atoi(argv[1]) > 0 ? static_cast<unsigned>(std::atoi(argv[1])) : 120;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const int w = DisplayWidth(d, screen);
  const int h = DisplayHeight(d, screen);
  GC gc = XCreateGC(d, root, 0, nullptr);

  // Background: a gradient image 256 pixels wider than the screen, drawn every period
  // frames from another column to keep it moving.
  constexpr int kShift = 256;
  const int iw = w + kShift;
  auto* pixels = static_cast<char*>(std::malloc(static_cast<size_t>(iw) * h * 4));
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0, pixels,
                               static_cast<unsigned>(iw), static_cast<unsigned>(h), 32, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < iw; ++x)
      XPutPixel(image, x, y, static_cast<unsigned long>((x & 255) | ((y & 255) << 8) | (((x + y) & 255) << 16)));
  const unsigned long colours[] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040, 0xFFFFFF, 0x202020};
  for (unsigned frame = 0;; ++frame) {
    if (frame % period == 0) {
      XPutImage(d, root, gc, image, static_cast<int>(frame % kShift), 0, 0, 0, static_cast<unsigned>(w),
                static_cast<unsigned>(h));
    }
    for (int k = 0; k < 6; ++k) {
      const int size = 120 + k * 30;
      const int x = static_cast<int>((frame * (7 + k * 3) + k * 300) % static_cast<unsigned>(w - size));
      const int y = static_cast<int>((frame * (5 + k * 2) + k * 150) % static_cast<unsigned>(h - size));
      XSetForeground(d, gc, colours[k]);
      XFillRectangle(d, root, gc, x, y, static_cast<unsigned>(size), static_cast<unsigned>(size));
    }
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
}
