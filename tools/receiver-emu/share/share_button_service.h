#pragma once
// The receiver's share button pressed by itself, for demos: "--press-share-ms=N" presses
// it N ms after a sender has connected (once per connection).
#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "tools/receiver-emu/receiver_emulator.h"

namespace castora::emu {

class ShareButtonService {
 public:
  explicit ShareButtonService(ReceiverEmulator& emulator) : emulator_(emulator) {}
  ~ShareButtonService() { Stop(); }
  // False with *error set when the option is malformed; nothing runs without the option.
  bool Start(const std::map<std::string, std::string>& options, std::string* error);
  void Stop();
  static const char* UsageText();

 private:
  void Run(int delayMs);
  ReceiverEmulator& emulator_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace castora::emu
