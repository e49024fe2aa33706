/*
 * Turns a script of picture sizes into a paced stream of framed H.264. The script text is parsed
 * and checked first; Start then hands a copy of the script to a thread, which opens the encoder
 * anew for each segment and passes each framed unit to the writer. A failed write is counted and
 * the stream goes on. The running flag links the two threads: Stop clears it and joins.
 */
#include "tools/receiver-emu/reverse/rev_mirror_streamer.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "tools/receiver-emu/reverse/h264_test_stream.h"

namespace castora::emu {

void AppendRevMirrorFrame(const uint8_t* data, size_t length, std::vector<uint8_t>* out) {
  // The length counts the header but not its own four bytes: 1000 bytes of data give 1024, sent as
  // 00 00 04 00.
  uint32_t total = static_cast<uint32_t>(length + kRevMirrorHeaderBytes);
  const uint8_t prefix[4] = {static_cast<uint8_t>(total >> 24), static_cast<uint8_t>(total >> 16),
                             static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)};
  out->insert(out->end(), prefix, prefix + 4);
  out->insert(out->end(), kRevMirrorHeaderBytes, 0);
  out->insert(out->end(), data, data + length);
}

bool ParseRevMirrorScript(const std::string& text, RevMirrorScript* script) {
  RevMirrorScript parsed;
  // The frame rate is not part of the text, so the caller's value is carried over; the caller's
  // script stays untouched on failure.
  parsed.fps = script->fps;
  parsed.segments.clear();
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    RevMirrorSegment segment;
    unsigned frames = 0;
    char x = 0;
    int consumed = 0;
    // %n is not counted in sscanf's result, so 3 means both sizes and the separator were read.
    // consumed is then the index just after the height, where a string's end reads as '\0'.
    if (std::sscanf(item.c_str(), "%d%c%d%n", &segment.width, &x, &segment.height, &consumed) != 3 ||
        x != 'x')
      return false;
    if (item[static_cast<size_t>(consumed)] == ':') {
      if (std::sscanf(item.c_str() + consumed + 1, "%u", &frames) != 1) return false;
    } else if (item[static_cast<size_t>(consumed)] != '\0') {
      return false;
    }
    if (segment.width < 16 || segment.height < 16 || segment.width > 4096 ||
        segment.height > 4096 || (segment.width | segment.height) & 1)
      return false;
    segment.frames = frames;
    parsed.segments.push_back(segment);
  }
  if (parsed.segments.empty()) return false;
  *script = parsed;
  return true;
}

RevMirrorStreamer::RevMirrorStreamer(Writer writer) : writer_(std::move(writer)) {}

RevMirrorStreamer::~RevMirrorStreamer() { Stop(); }

bool RevMirrorStreamer::Start(const RevMirrorScript& script) {
  // Must come before the lock below, as Stop takes the same non-recursive mutex.
  Stop();
  if (script.segments.empty() || script.fps <= 0) return false;
  std::lock_guard<std::mutex> lock(lifecycle_);
  running_.store(true);
  thread_ = std::thread(&RevMirrorStreamer::StreamFunc, this, script);
  return true;
}

void RevMirrorStreamer::Stop() {
  std::lock_guard<std::mutex> lock(lifecycle_);
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

void RevMirrorStreamer::StreamFunc(RevMirrorScript script) {
  const auto period = std::chrono::microseconds(1'000'000 / script.fps);
  auto next = std::chrono::steady_clock::now();
  H264TestStream encoder;
  std::vector<uint8_t> unit;
  std::vector<uint8_t> frame;
  for (size_t s = 0; s < script.segments.size() && running_.load(); ++s) {
    const RevMirrorSegment& segment = script.segments[s];
    if (!encoder.Open(segment.width, segment.height, script.fps)) break;
    const bool last = s + 1 == script.segments.size();
    // A count of 0 runs until stopped in the last segment and sends nothing in an earlier one.
    // "1280x720:150,720x1280" at 30 fps gives about 5 seconds of landscape, then portrait without
    // end.
    for (uint32_t i = 0; running_.load() && (segment.frames == 0 ? last : i < segment.frames); ++i) {
      if (!encoder.EncodeNext(&unit)) break;
      if (!unit.empty()) {
        frame.clear();
        AppendRevMirrorFrame(unit.data(), unit.size(), &frame);
        if (writer_(frame.data(), frame.size()))
          framesSent_.fetch_add(1);
        else
          writeFailures_.fetch_add(1);
      }
      // The deadline moves by a fixed period, not from the present time, so encoding and writing
      // time does not add up; after a slow write the next sleeps return at once until the stream
      // has caught up.
      next += period;
      std::this_thread::sleep_until(next);
    }
  }
  running_.store(false);
}

}  // namespace castora::emu
