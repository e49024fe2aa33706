#pragma once
// A private Xvfb started and stopped by the test (Linux only).
#include <string>
#include <vector>

namespace castora::test {

// A private X server on :number, started with the given extra options, stopped by PID.
class PrivateXvfb {
 public:
  PrivateXvfb(int number, const std::string& geometry, const std::vector<std::string>& extraOptions = {});
  ~PrivateXvfb();
  bool Running() const { return ready_; }
  void Kill();  // the server dies under its clients
  std::string Display() const { return ":" + std::to_string(number_); }

 private:
  int number_;
  int pid_ = -1;
  bool ready_ = false;
};

}  // namespace castora::test
