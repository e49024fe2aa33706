#pragma once
// An X server of one test's own (the test may end it): an Xorg with the dummy video
// driver from a private config file, or an Xvfb without RandR. The server picks its
// display number (-displayfd); it is ended by its process id.
#include <sys/types.h>

#include <string>
#include <vector>

namespace castora::test {

class PrivateServer {
 public:
  static PrivateServer DummyXorg();
  static PrivateServer XvfbWithoutRandr();
  ~PrivateServer();
  PrivateServer(PrivateServer&& other) noexcept;
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  bool Running() const { return pid_ > 0 && !display_.empty(); }
  const std::string& Display() const { return display_; }
  void Kill();

 private:
  PrivateServer(std::vector<std::string> argv, std::string folder);
  pid_t pid_ = -1;
  std::string display_;
  std::string folder_;
};

}  // namespace castora::test
