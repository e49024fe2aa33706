#pragma once
// The emulator's reverse-mirror stream: the test pattern, encoded with x264, sent as
// reverse-mirror frames (a big-endian length L, a 24-byte header, L - 24 bytes of
// H.264) through a writer, paced at the frame rate, on a thread of its own. A script
// of segments lets the picture size change mid-stream (a receiver turned to portrait).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace castora::emu {

constexpr uint32_t kRevMirrorHeaderBytes = 24;

// Appends one reverse-mirror frame carrying data to out.
void AppendRevMirrorFrame(const uint8_t* data, size_t length, std::vector<uint8_t>* out);

struct RevMirrorSegment {
  int width = 1280;
  int height = 720;
  uint32_t frames = 0;  // 0: until stopped (only sensible for the last segment)
};

struct RevMirrorScript {
  std::vector<RevMirrorSegment> segments{RevMirrorSegment{}};
  int fps = 30;
};

// "1280x720" or "1280x720:90,720x1280" (frames per segment after the colon; the last
// segment runs until stopped). False on a malformed text.
bool ParseRevMirrorScript(const std::string& text, RevMirrorScript* script);

class RevMirrorStreamer {
 public:
  using Writer = std::function<bool(const void* data, size_t length)>;

  explicit RevMirrorStreamer(Writer writer);
  ~RevMirrorStreamer();
  RevMirrorStreamer(const RevMirrorStreamer&) = delete;
  RevMirrorStreamer& operator=(const RevMirrorStreamer&) = delete;

  // Starts streaming the script; a running stream is stopped first.
  bool Start(const RevMirrorScript& script);
  void Stop();
  bool Running() const { return running_.load(); }
  uint64_t FramesSent() const { return framesSent_.load(); }
  uint64_t WriteFailures() const { return writeFailures_.load(); }

 private:
  void StreamFunc(RevMirrorScript script);

  Writer writer_;
  std::mutex lifecycle_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> framesSent_{0};
  std::atomic<uint64_t> writeFailures_{0};
};

}  // namespace castora::emu
