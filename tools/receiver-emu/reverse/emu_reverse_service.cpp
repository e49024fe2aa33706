/*
 * Adds reverse mirroring to a running emulator, started either by the sender's request or by a
 * timer after a sender connects. Both ways meet in BeginReverseMirror, which announces the stream
 * on the control channel and then lets the streamer write its frames to the emulator's video
 * channel. Touches come back through a listener of their own. running_ gates the observer and the
 * timer thread, and Stop clears it first.
 */
#include "tools/receiver-emu/reverse/emu_reverse_service.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "session/command_packet.h"
#include "session/receiver_protocol.h"
#include "tools/receiver-emu/receiver_emulator.h"

namespace castora::emu {
namespace {

constexpr uint8_t kKindRequest = 1;

// Accepts a number only if it fills the whole text and lies within the inclusive limits, so
// "30fps" fails. out is written only on success.
bool ParseNumber(const std::string& text, double low, double high, double* out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

bool ReverseOptionsFromCommandLine(const std::map<std::string, std::string>& extra,
                                   ReverseOptions* options, std::string* error) {
  // Works on a copy, so a bad value leaves the caller's options untouched.
  ReverseOptions parsed = *options;
  double number = 0;
  if (extra.count("no-rev-mirror")) parsed.enabled = false;
  if (auto it = extra.find("rev-mirror-fps"); it != extra.end()) {
    if (!ParseNumber(it->second, 1, 120, &number)) return *error = "bad --rev-mirror-fps", false;
    // The cast drops the fraction: 29.97 becomes 29.
    parsed.script.fps = static_cast<int>(number);
  }
  if (auto it = extra.find("rev-mirror"); it != extra.end()) {
    if (!ParseRevMirrorScript(it->second, &parsed.script)) return *error = "bad --rev-mirror", false;
  }
  if (auto it = extra.find("rev-mirror-start"); it != extra.end()) {
    if (!ParseNumber(it->second, 0, 3600, &number)) return *error = "bad --rev-mirror-start", false;
    parsed.startAfterSeconds = number;
  }
  if (auto it = extra.find("rev-touch-port"); it != extra.end()) {
    if (!ParseNumber(it->second, 0, 65535, &number)) return *error = "bad --rev-touch-port", false;
    parsed.touchPort = static_cast<uint16_t>(number);
  }
  *options = parsed;
  return true;
}

std::string ReverseUsageText() {
  return "  --rev-mirror=WxH[:frames],...  reverse-mirror stream sizes (default 1280x720)\n"
         "  --rev-mirror-fps=N              reverse-mirror frame rate (default 30)\n"
         "  --rev-mirror-start=SECONDS      start reverse mirroring after a sender connected\n"
         "  --rev-touch-port=N              reverse-touch port (default 11110)\n"
         "  --no-rev-mirror                 no reverse mirroring\n";
}

EmuReverseService::EmuReverseService(ReceiverEmulator& emulator, ReverseOptions options)
    : emulator_(emulator),
      options_(std::move(options)),
      streamer_([this](const void* data, size_t length) {
        return emulator_.WriteVideoChannel(data, length);
      }) {}

EmuReverseService::~EmuReverseService() { Stop(); }

// Call it once: every call adds an observer, and assigning to autoStart_ while it is joinable
// would end the program. False means only that the touch port did not open; mirroring still works.
bool EmuReverseService::Start() {
  if (!options_.enabled) return true;
  const bool listening = touches_.Start(options_.touchAddress, options_.touchPort);
  running_.store(true);
  // Runs on the control reader thread before the emulator answers the packet, so the start command
  // goes out ahead of that answer.
  emulator_.AddCommandObserver([this](const proto::CommandPacket& packet) {
    if (!running_.load() || proto::KindOf(packet) != kKindRequest ||
        proto::CodeOf(packet) != proto::REV_MIRROR_REQUEST)
      return;
    requests_.fetch_add(1);
    BeginReverseMirror();
  });
  if (options_.startAfterSeconds >= 0) autoStart_ = std::thread(&EmuReverseService::AutoStartFunc, this);
  return listening;
}

void EmuReverseService::Stop() {
  running_.store(false);
  // Joined before the streamer stops, so the timer cannot start it again afterwards. The thread
  // waits in steps of at most 200 ms, which bounds the delay.
  if (autoStart_.joinable()) autoStart_.join();
  streamer_.Stop();
  touches_.Stop();
}

bool EmuReverseService::BeginReverseMirror() {
  // Keeps a request and the timer from starting at the same time. If the start command cannot be
  // sent, no frames follow.
  std::lock_guard<std::mutex> lock(beginMutex_);
  if (!running_.load() || !emulator_.StartReverseMirror()) return false;
  return streamer_.Start(options_.script);
}

// Makes one attempt, for the first connection it sees, and then ends even if that attempt fails.
// The delay runs from when the connection was noticed.
void EmuReverseService::AutoStartFunc() {
  using namespace std::chrono;
  while (running_.load()) {
    if (!emulator_.WaitConnected(milliseconds(200))) continue;
    auto at = steady_clock::now() + duration_cast<steady_clock::duration>(
                                        duration<double>(options_.startAfterSeconds));
    while (running_.load() && steady_clock::now() < at) std::this_thread::sleep_for(milliseconds(50));
    if (running_.load()) BeginReverseMirror();
    return;
  }
}

std::string EmuReverseService::StatusText() const {
  char text[160];
  std::snprintf(text, sizeof text, "rev-mirror frames %llu, rev touches %zu",
                static_cast<unsigned long long>(streamer_.FramesSent()), touches_.Touches().size());
  return text;
}

}  // namespace castora::emu
