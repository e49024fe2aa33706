// The receiver-emu command line.
#include <cstdlib>
#include <string>

#include "tools/receiver-emu/receiver_emulator.h"

namespace castora::emu {

namespace {
// Accepts text only when the whole of it is a decimal number within min..max, and leaves *out
// untouched otherwise. Leading blanks and a sign pass, because strtol takes them: "+5" gives 5,
// while "5x" stops at the x and is refused.
bool ToInt(const std::string& text, long min, long max, long* out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The empty test is needed because strtol gives 0 for "" with end on the terminator, so
  // "--seconds=" would otherwise count as 0. A number too big for a long comes back as LONG_MAX or
  // LONG_MIN, which the range test then refuses, so errno isn't consulted.
  if (text.empty() || *end != '\0' || v < min || v > max) return false;
  *out = v;
  return true;
}
}  // namespace

std::string UsageText() {
  return "usage: receiver-emu [options]\n"
         "A receiver box in software: listens on the receiver ports, answers a sender,\n"
         "records and decodes what it sends, and prints a live status line.\n"
         "  --address=A            listen address (default 127.0.0.1)\n"
         "  --record-dir=DIR       write received.h264, received.mp3 and summary.json there\n"
         "  --picture=FILE.ppm     write the last decoded picture at exit\n"
         "  --seconds=N            stop after N seconds (default: run until Ctrl-C)\n"
         "  --password=P           require this receiver password\n"
         "  --refuse-send          refuse every REQUEST_SEND\n"
         "  --other-sender=ID      report another sender (station ID) on the screen\n"
         "  --never-share          accept REQUEST_SEND but never report sharing\n"
         "  --no-answer-send       never answer REQUEST_SEND\n"
         "  --silent               send no heartbeats and answer nothing\n"
         "  --heartbeat-ms=N       receiver heartbeat interval (0: none; default 500)\n"
         "  --freeze-after-frames=N  after N video frames stop reading video and answering\n"
         "  --drop-after-frames=N  close each sender's channels after N of its video frames\n"
         "  --no-touch-port        refuse connections on the touch port\n"
         "  --frame-rate=N --resolution=N   values given with the REQUEST_SEND answer\n"
         "  --host-type=N          GET_HOST_INFO host type (default 1)\n"
         "  --version-text=V       GET_VERSION answer (default 2.1.7)\n"
         "  --no-decode            record without decoding\n"
         "  --quiet                no live status line\n"
         "Other --key=value and --flag options are handed to extra services (see README.md).\n";
}

// Reads the arguments from left to right, so a repeated option takes its last value. The first
// argument that no branch takes ends the parse: error is set, and the options read up to then stay
// in the result.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine c;
  // A reference into c, so what the branches write through b is part of the returned options.
  Behaviour& b = c.options.behaviour;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string key = arg, value;
    // Only the first '=' splits, so a value may hold more of them: "--password=a=b" gives key
    // "--password" and value "a=b". Without '=' the value stays empty.
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      key = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    long n = 0;
    // The order of the chain matters: the branch that puts "--" keys into extra must come after
    // the named options, or it would swallow them. In the numeric branches ToInt runs only once
    // the key matches, and it fills the n which that branch then stores.
    if (key == "--help" || key == "-h") c.help = true;
    else if (key == "--address") c.options.address = value;
    else if (key == "--record-dir") c.options.recordDirectory = value;
    else if (key == "--picture") c.options.lastPicturePath = value;
    else if (key == "--seconds" && ToInt(value, 0, 1'000'000, &n)) c.seconds = static_cast<double>(n);
    else if (key == "--password") { b.requirePassword = true; b.password = value; }
    else if (key == "--refuse-send") b.refuseRequestSend = true;
    else if (key == "--other-sender" && ToInt(value, 1, 255, &n)) b.otherSenderStation = static_cast<uint8_t>(n);
    else if (key == "--never-share") b.reportSharing = false;
    else if (key == "--no-answer-send") b.answerRequestSend = false;
    else if (key == "--silent") { b.heartbeatIntervalMs = 0; c.extra.insert_or_assign(std::string("silent"), std::string(1, '1')); }
    else if (key == "--heartbeat-ms" && ToInt(value, 0, 600'000, &n)) b.heartbeatIntervalMs = static_cast<int>(n);
    else if (key == "--freeze-after-frames" && ToInt(value, 1, 1'000'000, &n))
      b.freezeAfterVideoFrames = static_cast<uint64_t>(n);
    else if (key == "--drop-after-frames" && ToInt(value, 1, 1'000'000, &n))
      b.dropAfterVideoFrames = static_cast<uint64_t>(n);
    else if (key == "--no-touch-port") b.listenTouch = false;
    else if (key == "--frame-rate" && ToInt(value, 0, 255, &n)) b.sendFrameRate = static_cast<uint8_t>(n);
    else if (key == "--resolution" && ToInt(value, 0, 255, &n)) b.sendResolutionCode = static_cast<uint8_t>(n);
    else if (key == "--host-type" && ToInt(value, 0, 255, &n)) b.hostType = static_cast<uint8_t>(n);
    else if (key == "--version-text") b.version = value;
    else if (key == "--no-decode") b.decodeMedia = false;
    else if (key == "--quiet") c.quiet = true;
    else if (key.rfind("--", 0) == 0 && key.size() > 2) c.extra[key.substr(2)] = value;  // "--flag" gives ""
    else {
      // Reached by text without a leading "--", such as "-x" or "file", and by a bare "--", whose
      // size of 2 leaves no name for extra.
      c.error = "unknown or malformed option: " + arg;
      return c;
    }
  }
  return c;
}

}  // namespace castora::emu
