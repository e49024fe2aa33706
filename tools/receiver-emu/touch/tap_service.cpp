/*
 * Parses a list of points and plays them as taps from a polling thread, once for each connection
 * count seen with the touch channel up. All waits within the list go through Pause, which also
 * reports whether the service is still running, so Stop can break off the sequence between any two
 * frames. Options are checked in full before the thread starts.
 */
#include "tools/receiver-emu/touch/tap_service.h"

#include <chrono>
#include <cstdlib>

#include "session/receiver_protocol.h"

namespace castora::emu {

namespace {
constexpr int kPollMs = 50;
constexpr int kContactMs = 100;
constexpr int kBetweenTapsMs = 1500;
constexpr int kDefaultDelayMs = 1000;
constexpr long kMaxDelayMs = 600000;

bool ParseUnit(const std::string& text, uint16_t* out) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be one number in range; out is left alone otherwise.
  if (text.empty() || *end != '\0' || v < 0 || v >= proto::kTouchUnits) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}
}  // namespace

bool ParseTaps(const std::string& text, std::vector<TouchPointUnits>* taps) {
  taps->clear();
  size_t start = 0;
  // The <= lets a trailing separator produce one more, empty point, which is then refused:
  // "10,20;" fails, and so does an empty text.
  while (start <= text.size()) {
    const size_t end = text.find(';', start);
    const std::string point = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t comma = point.find(',');
    TouchPointUnits p;
    // Only the first comma splits, so "1,2,3" leaves "2,3" for y and is refused.
    if (comma == std::string::npos || !ParseUnit(point.substr(0, comma), &p.x) ||
        !ParseUnit(point.substr(comma + 1), &p.y))
      return false;
    taps->push_back(p);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return !taps->empty();
}

const char* TapService::UsageText() {
  return "  --taps=X,Y;X,Y...      tap these points (touch units 0..8191) once the touch channel connects\n"
         "  --tap-after-ms=N       wait N ms after the connection before the first tap (default 1000)\n";
}

bool TapService::Start(const std::map<std::string, std::string>& options, std::string* error) {
  auto it = options.find("taps");
  // Without this option --tap-after-ms is neither used nor checked.
  if (it == options.end()) return true;
  std::vector<TouchPointUnits> taps;
  if (!ParseTaps(it->second, &taps)) {
    *error = "--taps needs points X,Y separated by ';', each coordinate 0..8191";
    return false;
  }
  long delay = kDefaultDelayMs;
  if (auto d = options.find("tap-after-ms"); d != options.end()) {
    char* end = nullptr;
    delay = std::strtol(d->second.c_str(), &end, 10);
    if (d->second.empty() || *end != '\0' || delay < 0 || delay > kMaxDelayMs) {
      *error = "--tap-after-ms needs a number of milliseconds (0..600000)";
      return false;
    }
  }
  // Set before the thread exists, as Run would otherwise see false and end at once.
  running_ = true;
  thread_ = std::thread([this, taps, delay] { Run(taps, static_cast<int>(delay)); });
  return true;
}

void TapService::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

bool TapService::Pause(int ms) {
  // Rounds up to whole polling steps, so a stop is noticed within about one step.
  for (int waited = 0; running_ && waited < ms; waited += kPollMs)
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  return running_;
}

void TapService::Run(std::vector<TouchPointUnits> taps, int delayMs) {
  int tappedFor = 0;  // the connection count the taps were sent for
  while (running_) {
    const Stats s = emulator_.GetStats();
    if (s.touchConnected && s.connections != tappedFor) {
      // Marked before the taps go out, so the list is not replayed for this connection. If the
      // sender reconnects midway, the current list runs to its end first and then starts anew for
      // the new count.
      tappedFor = s.connections;
      if (!Pause(delayMs)) return;
      for (const TouchPointUnits& p : taps) {
        emulator_.SendTouch(proto::kTouchActionContact, p.x, p.y);
        if (!Pause(kContactMs)) return;
        // The release repeats the contact's point, so the tap carries no movement. With the pause
        // after it, contacts are at least 1.6 s apart.
        emulator_.SendTouch(proto::kTouchActionRelease, p.x, p.y);
        if (!Pause(kBetweenTapsMs)) return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

}  // namespace castora::emu
