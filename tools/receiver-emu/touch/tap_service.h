#pragma once
// Taps on the receiver's screen sent by the emulator itself, for tests of a sender's
// touch injection: "--taps=X,Y;X,Y..." (touch units, 0 to 8191) taps each point in turn
// once the sender's touch channel is connected, "--tap-after-ms=N" (default 1000) after
// it connected. Each tap is a contact frame, then a release frame 100 ms later; taps are
// 1.5 s apart, so a sender never joins two of them into a double click.
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/receiver-emu/receiver_emulator.h"

namespace castora::emu {

struct TouchPointUnits {
  uint16_t x = 0;
  uint16_t y = 0;
  bool operator==(const TouchPointUnits&) const = default;
};

// Reads "X,Y;X,Y..."; false for anything else (an empty list included).
bool ParseTaps(const std::string& text, std::vector<TouchPointUnits>* taps);

class TapService {
 public:
  explicit TapService(ReceiverEmulator& emulator) : emulator_(emulator) {}
  ~TapService() { Stop(); }
  // False with *error set when an option is malformed; nothing runs without --taps.
  bool Start(const std::map<std::string, std::string>& options, std::string* error);
  void Stop();
  static const char* UsageText();

 private:
  void Run(std::vector<TouchPointUnits> taps, int delayMs);
  bool Pause(int ms);  // false when stopped meanwhile
  ReceiverEmulator& emulator_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace castora::emu
