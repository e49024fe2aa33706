// The XTest injector on a private X server of its own (the pointer is shared state).
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that clash with its names.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "session/x11/xtest_injector.h"

namespace castora {
namespace {

constexpr const char* kDisplay = ":153";

class PrivateXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    pid_ = fork();
    if (pid_ == 0) {
      execlp("Xvfb", "Xvfb", kDisplay, "-screen", "0", "800x600x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 100 && !display_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      display_ = XOpenDisplay(kDisplay);
    }
    if (!display_) GTEST_SKIP() << "Xvfb did not start";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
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

  pid_t pid_ = -1;
  Display* display_ = nullptr;
};

TEST_F(PrivateXServer, XTestInjectorMapsAbsoluteUnitsAndPressesButtons) {
  auto injector = XTestInjector::Create(kDisplay);
  ASSERT_NE(injector, nullptr);
  EXPECT_EQ(injector->ScreenWidth(), 800);
  EXPECT_EQ(injector->ScreenHeight(), 600);

  injector->MoveAbsolute(32768, 16384);
  EXPECT_TRUE(WaitFor([](int x, int y, unsigned) { return x == 400 && y == 150; }));
  injector->MoveAbsolute(70000, -5);  // outside: limited to the screen
  EXPECT_TRUE(WaitFor([](int x, int y, unsigned) { return x == 799 && y == 0; }));

  injector->LeftDown();
  EXPECT_TRUE(WaitFor([](int, int, unsigned mask) { return (mask & Button1Mask) != 0; }));
  injector->LeftUp();
  injector->RightDown();
  EXPECT_TRUE(WaitFor([](int, int, unsigned mask) { return (mask & Button3Mask) != 0 && !(mask & Button1Mask); }));
  injector->RightUp();
  EXPECT_TRUE(WaitFor([](int, int, unsigned mask) { return (mask & (Button1Mask | Button3Mask)) == 0; }));
}

}  // namespace
}  // namespace castora
