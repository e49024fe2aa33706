#pragma once
// A capture platform whose back ends do what the test scripts: whether each one exists
// and sets up, and the result of every capture (0 failed, 1 frame, 2 skip), one script
// per back end made. Everything the loop asks of them is counted, so the fast/fallback
// choice and the capture thread's handling of each result are testable without a
// display.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_platform.h"

namespace castora::test {

struct BackendScript {
  bool exists = true;            // the platform makes the back end at all
  bool initializes = true;       // Initialize succeeds
  std::vector<int> results;      // Capture's answers in order; after them, `then`
  int then = kCaptureFrame;
  bool refusedForNow = false;    // a refusal (of Initialize or a failed capture) that may pass
};

// What happened to the back ends of one kind (fast or fallback).
struct BackendCounts {
  int made = 0;
  int initialized = 0;   // Initialize calls
  int captures = 0;
  int released = 0;      // Release calls
  int destroyed = 0;
};

class ScriptedCapturePlatform : public CapturePlatform {
 public:
  explicit ScriptedCapturePlatform(ScreenRect screen = ScreenRect{0, 0, 16, 8}) : screen_(screen) {}

  // The scripts of the next fast / fallback back ends made, in order; the last one is
  // used again for every later one.
  void ScriptFast(std::vector<BackendScript> scripts);
  void ScriptFallback(std::vector<BackendScript> scripts);

  BackendCounts Fast() const;
  BackendCounts Fallback() const;

  std::vector<ScreenRect> MonitorRects() override { return {screen_}; }
  ScreenRect DesktopRect() override { return screen_; }
  std::unique_ptr<CaptureBackend> CreateFastBackend(const CaptureContext& context) override;
  std::unique_ptr<CaptureBackend> CreateFallbackBackend(const CaptureContext& context) override;

  struct Kind {
    const char* name;
    std::deque<BackendScript> scripts;
    BackendCounts counts;
  };

 private:
  std::unique_ptr<CaptureBackend> Make(Kind& kind, const CaptureContext& context);

  ScreenRect screen_;
  mutable std::mutex mutex_;  // the capture thread makes and drives back ends; the test reads
  Kind fast_{"Scripted fast", {BackendScript{}}, {}};
  Kind fallback_{"Scripted fallback", {BackendScript{}}, {}};
};

}  // namespace castora::test
