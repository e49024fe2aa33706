// Moving content on the X display named by DISPLAY, for capture benchmarks: a colour
// gradient background and a few blocks that move every 1/60 s. Runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const int w = DisplayWidth(d, screen);
  const int h = DisplayHeight(d, screen);
  GC gc = XCreateGC(d, root, 0, nullptr);

  // Background: a gradient image, drawn once per 256 frames (shifted) to keep it moving.
  auto* pixels = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0, pixels,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  const unsigned long colours[] = {0xE04040, 0x40E040, 0x4040E0, 0xE0E040, 0xFFFFFF, 0x202020};
  for (unsigned frame = 0;; ++frame) {
    if (frame % 120 == 0) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          XPutPixel(image, x, y, static_cast<unsigned long>(((x + frame) & 255) | ((y & 255) << 8) | (((x + y) & 255) << 16)));
      XPutImage(d, root, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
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
