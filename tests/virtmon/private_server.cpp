/*
 * Starts an X server as a child process and learns its display number through a pipe. The
 * constructor blocks until the server has written the number or closed its end, so the caller can
 * test Running() straight away. The object owns both the process and the temporary folder, and
 * ends the process before it removes the folder.
 */
#include "tests/virtmon/private_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace castora::test {
namespace {

// The same configuration the test run's own dummy-driver Xorg uses.
constexpr const char* kDummyConfig = CASTORA_DUMMY_XORG_CONF;

std::string TemporaryFolder() {
  char dir[] = "/tmp/castora-xserver.XXXXXX";
  return mkdtemp(dir) ? std::string(dir) : std::string();
}

}  // namespace

PrivateServer PrivateServer::DummyXorg() {
  const std::string folder = TemporaryFolder();
  std::filesystem::create_directory(folder + "/conf.d");
  return PrivateServer({"Xorg", "-config", kDummyConfig, "-configdir", folder + "/conf.d", "-logfile",
                        folder + "/xorg.log", "-noreset", "-nolisten", "tcp", "-novtswitch", "-sharevts"},
                       folder);
}

PrivateServer PrivateServer::XvfbWithoutRandr() {
  return PrivateServer({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-extension", "RANDR"},
                       TemporaryFolder());
}

PrivateServer::PrivateServer(std::vector<std::string> argv, std::string folder) : folder_(std::move(folder)) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    argv.push_back("-displayfd");
    argv.push_back(std::to_string(fds[1]));
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when the program cannot be started; _exit skips the exit handlers copied from
    // the test process.
    _exit(127);
  }
  // With the parent's copy closed, a server that dies early gives end of file instead of a read
  // that never returns.
  close(fds[1]);
  // The number comes in two writes, the line feed last: read up to it.
  std::string number;
  char c = 0;
  while (pid_ > 0 && number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // Only a complete number counts: "12" with its line feed gives ":12", while "1" cut off leaves
  // the name empty and Running() false.
  if (c == '\n' && !number.empty()) display_ = ":" + number;
}

PrivateServer::PrivateServer(PrivateServer&& other) noexcept
    : pid_(other.pid_), display_(std::move(other.display_)), folder_(std::move(other.folder_)) {
  // The moved-from object must neither end the server nor delete its folder.
  other.pid_ = -1;
  other.folder_.clear();
}

void PrivateServer::Kill() {
  // Makes a second call harmless, and keeps -1 from kill(), where it would address every process
  // that may be signalled.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

PrivateServer::~PrivateServer() {
  Kill();
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

}  // namespace castora::test
