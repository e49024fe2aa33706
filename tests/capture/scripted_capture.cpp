/*
 * Hands out capture back ends that replay scripts and count the calls made on them. Each creation
 * takes the next script of its kind, and the back end answers from its own copy of it. The counts
 * live in the platform and are guarded by its mutex, which the back ends hold by reference, so the
 * platform must outlive them.
 */
#include "scripted_capture.h"

namespace castora::test {
namespace {

class ScriptedBackend : public CaptureBackend {
 public:
  ScriptedBackend(ScriptedCapturePlatform::Kind& kind, BackendScript script, std::mutex& mutex,
                  const CaptureContext& context)
      : kind_(kind), script_(std::move(script)), mutex_(mutex), context_(context) {}
  ~ScriptedBackend() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++kind_.counts.destroyed;
  }
  const char* Name() const override { return kind_.name; }
  bool Initialize() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++kind_.counts.initialized;
    return script_.initializes;
  }
  int Capture(DataPacket& packet) override {
    int result = script_.then;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++kind_.counts.captures;
      // With results {2, 0} and the default then, the calls return 2, 0 and from there on
      // kCaptureFrame.
      if (next_ < script_.results.size()) result = script_.results[next_++];
    }
    if (result != kCaptureFrame) return result;
    const int w = context_.rect.Width(), h = context_.rect.Height();
    if (!packet.Reserve(static_cast<uint32_t>(w) * h * 4)) return kCaptureFailed;
    // The bytes count up and wrap at 256, so a 16x8 screen, 512 bytes, holds the pattern twice.
    for (uint32_t i = 0; i < static_cast<uint32_t>(w) * h * 4; ++i) packet.data[i] = static_cast<uint8_t>(i);
    FinishFrame(packet, w, h, context_.videoClock);
    return kCaptureFrame;
  }
  void Release() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++kind_.counts.released;
  }
  bool RefusedForNow() const override { return script_.refusedForNow; }

 private:
  ScriptedCapturePlatform::Kind& kind_;
  BackendScript script_;
  std::mutex& mutex_;
  CaptureContext context_;
  size_t next_ = 0;
};

}  // namespace

void ScriptedCapturePlatform::ScriptFast(std::vector<BackendScript> scripts) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty list changes nothing, because Make relies on there being at least one script.
  if (!scripts.empty()) fast_.scripts.assign(scripts.begin(), scripts.end());
}

void ScriptedCapturePlatform::ScriptFallback(std::vector<BackendScript> scripts) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!scripts.empty()) fallback_.scripts.assign(scripts.begin(), scripts.end());
}

BackendCounts ScriptedCapturePlatform::Fast() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fast_.counts;
}

BackendCounts ScriptedCapturePlatform::Fallback() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fallback_.counts;
}

std::unique_ptr<CaptureBackend> ScriptedCapturePlatform::Make(Kind& kind, const CaptureContext& context) {
  std::lock_guard<std::mutex> lock(mutex_);
  BackendScript script = kind.scripts.front();
  // The last script stays in the queue: with two scripts, the first back end gets the first and
  // all later ones the second.
  if (kind.scripts.size() > 1) kind.scripts.pop_front();
  // A script whose back end does not exist is still used up, but made is not raised.
  if (!script.exists) return nullptr;
  ++kind.counts.made;
  return std::make_unique<ScriptedBackend>(kind, std::move(script), mutex_, context);
}

std::unique_ptr<CaptureBackend> ScriptedCapturePlatform::CreateFastBackend(const CaptureContext& context) {
  return Make(fast_, context);
}

std::unique_ptr<CaptureBackend> ScriptedCapturePlatform::CreateFallbackBackend(const CaptureContext& context) {
  return Make(fallback_, context);
}

}  // namespace castora::test
