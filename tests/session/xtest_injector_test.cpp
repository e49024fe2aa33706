// The XTest injector against the test display (DISPLAY set by the test runner).
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>

#include "session/x11/xtest_injector.h"

namespace castora {
namespace {

TEST(XTestInjector, AbsoluteUnitsLandOnScreenPixels) {
  auto injector = XTestInjector::Create();
  if (!injector) GTEST_SKIP() << "no X display with XTest";
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  EXPECT_EQ(injector->ScreenWidth(), w);
  EXPECT_EQ(injector->ScreenHeight(), h);

  auto pointer = [&] {
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return std::pair<int, int>{rx, ry};
  };
  injector->MoveAbsolute(32768, 16384);
  XSync(d, False);
  EXPECT_EQ(pointer(), (std::pair<int, int>{w / 2, h / 4}));
  injector->MoveAbsolute(70000, -5);  // outside: limited to the screen
  XSync(d, False);
  EXPECT_EQ(pointer(), (std::pair<int, int>{w - 1, 0}));

  injector->LeftDown();
  XSync(d, False);
  Window root, child;
  int rx, ry, wx, wy;
  unsigned int mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_TRUE(mask & Button1Mask);
  injector->LeftUp();
  injector->RightDown();
  injector->RightUp();
  XSync(d, False);
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
  EXPECT_FALSE(mask & (Button1Mask | Button3Mask));
  XCloseDisplay(d);
}

}  // namespace
}  // namespace castora
