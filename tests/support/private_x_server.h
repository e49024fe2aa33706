#pragma once
// A private Xvfb for one test process, on a display number the server picks itself
// (-displayfd), so that tests running at the same time never share a screen or pointer.
// Servers starting at the same moment can collide on a number; the start is retried.
#include <sys/types.h>

#include <string>

namespace castora::test {

class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& geometry = "1920x1080x24");
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool Running() const { return pid_ > 0; }
  const std::string& Display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace castora::test
