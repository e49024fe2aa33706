/*
 * Runs an X server as a child process for a test and points DISPLAY at it. The constructor forks,
 * execs Xvfb and polls until a client can connect; pid_ then tells Kill and the destructor whether
 * a child is left to stop and reap.
 */
#include "private_xvfb.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace castora::test {

PrivateXvfb::PrivateXvfb(int number, const std::string& geometry, const std::vector<std::string>& extraOptions)
    : number_(number) {
  // -noreset: the server keeps its state (drawings, monitors) when a client leaves.
  std::vector<std::string> args = {"Xvfb", Display(), "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"};
  args.insert(args.end(), extraOptions.begin(), extraOptions.end());
  pid_ = fork();
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  if (pid_ < 0) return;
  setenv("DISPLAY", Display().c_str(), 1);
  // Up to 100 tries, 50 ms apart; if none connects, ready_ stays false and the test sees it
  // through Running().
  for (int i = 0; i < 100 && !ready_; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (::Display* d = XOpenDisplay(Display().c_str())) {
      XCloseDisplay(d);
      ready_ = true;
    }
  }
}

void PrivateXvfb::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // A server killed with SIGKILL cannot remove its lock file and socket itself, and leftovers
    // could get in the way of a later server on this number.
    unlink(("/tmp/.X" + std::to_string(number_) + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + std::to_string(number_)).c_str());
  }
  // Keeps the destructor from signalling and waiting for a child that is already reaped.
  pid_ = -1;
}

PrivateXvfb::~PrivateXvfb() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace castora::test
