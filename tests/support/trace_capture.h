#pragma once
// Collects every trace line while it exists (the process-wide trace sink), so that a test
// can wait for a line the program writes on one of its threads.
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/trace.h"
#include "tests/support/eventually.h"

namespace castora::test {

class TraceCapture {
 public:
  TraceCapture() {
    SetTraceSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += line;
    });
  }
  ~TraceCapture() { SetTraceSink({}); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  bool Has(std::string_view part) const { return Text().find(part) != std::string::npos; }
  // True as soon as part has been written; false after limit.
  bool WaitFor(std::string_view part, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return EventuallyWithin(limit, [&] { return Has(part); });
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace castora::test
