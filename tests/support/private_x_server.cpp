#include "tests/support/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace castora::test {
namespace {

constexpr int kStartAttempts = 6;

// Starts one server; its display number, or "" when it failed to start.
pid_t StartOnce(const std::string& geometry, std::string* display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", geometry.c_str(), "-nolisten", "tcp",
           "+extension", "RANDR", "+extension", "MIT-SHM", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  // The server writes the number and then a line feed, in two writes: read up to the
  // line feed, or the second write would meet a closed pipe and end the server.
  std::string number;
  char c = 0;
  while (pid > 0 && number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (c == '\n' && !number.empty()) *display = ":" + number;
  return pid;
}

}  // namespace

PrivateXServer::PrivateXServer(const std::string& geometry) {
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    std::string display;
    pid_t pid = StartOnce(geometry, &display);
    if (pid > 0 && !display.empty()) {
      pid_ = pid;
      display_ = display;
      return;
    }
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + 37 * attempt + getpid() % 50));
  }
}

PrivateXServer::~PrivateXServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace castora::test
