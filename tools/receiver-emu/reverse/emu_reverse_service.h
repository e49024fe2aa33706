#pragma once
// The emulator's reverse mirroring: when the sender asks for it (REV_MIRROR_REQUEST),
// or on its own a few seconds after a sender connected, the emulator sends
// REV_MIRROR_START and streams its test pattern on the video channel; it listens on
// the reverse-touch port and records the touches the sender sends back.
//
// Command-line options (receiver-emu --key=value):
//   --rev-mirror=1280x720            the stream: sizes, frames per size before the next
//                                    ("1280x720:150,720x1280" turns to portrait after 150)
//   --rev-mirror-fps=30              frame rate of the stream
//   --rev-mirror-start=SECONDS       start on its own this long after a sender connected
//   --rev-touch-port=11110           the reverse-touch port (0: any free port)
//   --no-rev-mirror                  neither answer requests nor listen for touches
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "tools/receiver-emu/reverse/rev_mirror_streamer.h"
#include "tools/receiver-emu/reverse/rev_touch_recorder.h"

namespace castora::emu {

class ReceiverEmulator;

struct ReverseOptions {
  bool enabled = true;
  RevMirrorScript script;
  double startAfterSeconds = -1;  // < 0: only on the sender's request
  std::string touchAddress = "127.0.0.1";
  uint16_t touchPort = 11110;
};

// Reads the options above from the command line's extra pairs. False with a message
// on a malformed value.
bool ReverseOptionsFromCommandLine(const std::map<std::string, std::string>& extra,
                                   ReverseOptions* options, std::string* error);
std::string ReverseUsageText();

class EmuReverseService {
 public:
  EmuReverseService(ReceiverEmulator& emulator, ReverseOptions options);
  ~EmuReverseService();
  EmuReverseService(const EmuReverseService&) = delete;
  EmuReverseService& operator=(const EmuReverseService&) = delete;

  // Watches for requests and listens for reverse touches. False when the reverse-touch
  // port cannot be bound; reverse mirroring itself still works then.
  bool Start();
  void Stop();
  // Sends REV_MIRROR_START and (re)starts the stream.
  bool BeginReverseMirror();
  void EndReverseMirror() { streamer_.Stop(); }

  const RevMirrorStreamer& Streamer() const { return streamer_; }
  const RevTouchRecorder& Touches() const { return touches_; }
  uint64_t Requests() const { return requests_.load(); }
  std::string StatusText() const;

 private:
  void AutoStartFunc();

  ReceiverEmulator& emulator_;
  ReverseOptions options_;
  RevMirrorStreamer streamer_;
  RevTouchRecorder touches_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> requests_{0};
  std::mutex beginMutex_;
  std::thread autoStart_;
};

}  // namespace castora::emu
