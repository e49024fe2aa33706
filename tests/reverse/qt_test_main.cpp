// GoogleTest main for the Qt player tests: a private X server of their own (so that
// screenshots see only the player's windows, whatever else the suite shows), and one
// QGuiApplication on the main thread, the user-interface thread of the player windows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr const char* kDisplay = ":137";
constexpr const char* kSocket = "/tmp/.X11-unix/X137";

pid_t StartPrivateX() {
  pid_t pid = fork();
  if (pid == 0) {
    execlp("Xvfb", "Xvfb", kDisplay, "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool WaitForX(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    struct stat st {};
    if (stat(kSocket, &st) == 0) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // test discovery at build time
  pid_t x = StartPrivateX();
  if (x <= 0 || !WaitForX(x)) {
    std::fprintf(stderr, "cannot start Xvfb %s for the player tests\n", kDisplay);
    if (x > 0) kill(x, SIGTERM), waitpid(x, nullptr, 0);
    return 1;
  }
  setenv("DISPLAY", kDisplay, 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  int result = 0;
  {
    QGuiApplication app(argc, argv);
    result = RUN_ALL_TESTS();
  }
  kill(x, SIGTERM);
  waitpid(x, nullptr, 0);
  return result;
}
