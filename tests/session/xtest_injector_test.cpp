// The XTest injector on a private X server of its own (the pointer is shared state).
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "session/x11/x11_pointer_source.h"
#include "session/x11/xtest_injector.h"
#include "tests/support/private_x_server.h"

namespace castora {
namespace {

class PrivateXServer : public ::testing::Test {
 protected:
  // A server of its own: no other test can move its pointer.
  void SetUp() override {
    if (!server_.Running()) GTEST_SKIP() << "Xvfb did not start";
    kDisplay = server_.Display().c_str();
    display_ = XOpenDisplay(kDisplay);
    if (!display_) GTEST_SKIP() << "Xvfb did not start";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }

  unsigned int PointerMask(int* x, int* y) {
    Window root, child;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, x, y, &wx, &wy, &mask);
    return mask;
  }
  // The injector has its own connection: wait until the server has handled its events.
  bool WaitFor(const std::function<bool(int x, int y, unsigned int mask)>& pred) {
    for (int i = 0; i < 200; ++i) {
      int x = 0, y = 0;
      unsigned int mask = PointerMask(&x, &y);
      if (pred(x, y, mask)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  test::PrivateXServer server_{"800x600x24"};
  Display* display_ = nullptr;
  const char* kDisplay = nullptr;
};

TEST_F(PrivateXServer, XTestInjectorMovesToDesktopPixelsAndPressesButtons) {
  auto injector = XTestInjector::Create(kDisplay);
  ASSERT_NE(injector, nullptr);

  injector->MoveTo(400, 150);
  EXPECT_TRUE(WaitFor([](int x, int y, unsigned) { return x == 400 && y == 150; }));
  injector->MoveTo(799, 599);
  EXPECT_TRUE(WaitFor([](int x, int y, unsigned) { return x == 799 && y == 599; }));

  injector->LeftDown();
  EXPECT_TRUE(WaitFor([](int, int, unsigned mask) { return (mask & Button1Mask) != 0; }));
  injector->LeftUp();
  injector->RightDown();
  EXPECT_TRUE(WaitFor([](int, int, unsigned mask) { return (mask & Button3Mask) != 0 && !(mask & Button1Mask); }));
  injector->RightUp();
  EXPECT_TRUE(WaitFor([](int, int, unsigned mask) { return (mask & (Button1Mask | Button3Mask)) == 0; }));
}

TEST_F(PrivateXServer, PointerSourceReadsWhereTheInjectorMovedThePointer) {
  auto injector = XTestInjector::Create(kDisplay);
  ASSERT_NE(injector, nullptr);
  auto pointer = X11PointerSource::Create(kDisplay);
  ASSERT_NE(pointer, nullptr);
  injector->MoveTo(200, 300);
  int x = -1, y = -1;
  for (int i = 0; i < 200 && !(x == 200 && y == 300); ++i) {
    ASSERT_TRUE(pointer->PointerPosition(&x, &y));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(X11PointerSource::Create(":199999"), nullptr);
}

}  // namespace
}  // namespace castora
