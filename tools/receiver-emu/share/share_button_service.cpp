/*
 * Polls the emulator's statistics on a thread and presses the share button once for each new
 * connection count it sees, after the configured delay. Without the option no thread is started,
 * and Stop is then harmless.
 */
#include "tools/receiver-emu/share/share_button_service.h"

#include <chrono>
#include <cstdlib>

namespace castora::emu {

namespace {
constexpr int kPollMs = 50;
}

const char* ShareButtonService::UsageText() {
  return "  --press-share-ms=N     press the share button N ms after each sender connects\n";
}

bool ShareButtonService::Start(const std::map<std::string, std::string>& options, std::string* error) {
  auto it = options.find("press-share-ms");
  if (it == options.end()) return true;
  char* end = nullptr;
  const long delay = std::strtol(it->second.c_str(), &end, 10);
  // strtol stops at the first character it cannot read, so "12x" is refused.
  if (it->second.empty() || *end != '\0' || delay < 0 || delay > 600000) {
    *error = "--press-share-ms needs a number of milliseconds (0..600000)";
    return false;
  }
  running_ = true;
  thread_ = std::thread([this, delay] { Run(static_cast<int>(delay)); });
  return true;
}

void ShareButtonService::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void ShareButtonService::Run(int delayMs) {
  int pressedFor = 0;  // the connection count the button was pressed for
  while (running_) {
    const Stats s = emulator_.GetStats();
    if (s.senderConnected && s.connections != pressedFor) {
      // Waits in short steps so that Stop is noticed soon; 120 ms thus becomes three steps, 150
      // ms.
      for (int waited = 0; running_ && waited < delayMs; waited += kPollMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      if (!running_) return;
      if (!emulator_.GetStats().sharing) emulator_.PressShareButton();
      // Uses the count from before the wait, so a connection made meanwhile still gets its own
      // turn.
      pressedFor = s.connections;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

}  // namespace castora::emu
