// The emulator's JSON summary and its one-line live status.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/receiver-emu/emulator_impl.h"

namespace castora::emu {

namespace {

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

}  // namespace

// Builds the JSON by hand from copies taken at the start. Each top-level member writes its own
// trailing comma except "frames", which must therefore stay last or gain one when a member is
// added after it.
std::string ReceiverEmulator::SummaryJson() const {
  Stats s = GetStats();
  std::vector<ReceivedPacket> packets = Received();
  std::vector<VideoFrameRecord> frames = VideoFrames();
  std::ostringstream o;
  o << "{\n";
  o << "  \"sender_connected\": " << (s.senderConnected ? "true" : "false") << ",\n";
  // Text goes through JsonText, since a quote or backslash in it would otherwise break the
  // document.
  o << "  \"sender_address\": " << JsonText(s.senderAddress) << ",\n";
  o << "  \"sender_name\": " << JsonText(s.senderName) << ",\n";
  // int{} makes the stream print a number; a uint8_t would come out as a character.
  o << "  \"sender_station\": " << int{s.senderStation} << ",\n";
  o << "  \"mac_text\": " << JsonText(s.macText) << ",\n";
  o << "  \"connections\": " << s.connections << ",\n";
  o << "  \"sharing\": " << (s.sharing ? "true" : "false") << ",\n";
  o << "  \"command_packets\": " << s.commandPackets << ",\n";
  o << "  \"heartbeats_received\": " << s.heartbeatsReceived << ",\n";
  o << "  \"video\": {\"frames\": " << s.videoFrames << ", \"bytes\": " << s.videoBytes
    << ", \"decoded_pictures\": " << s.videoDecodedPictures << ", \"width\": " << s.pictureWidth
    << ", \"height\": " << s.pictureHeight << ", \"fps\": " << Number(s.videoFps)
    << ", \"timestamp_regressions\": " << s.timestampRegressions << "},\n";
  o << "  \"audio\": {\"packets\": " << s.audioPackets << ", \"frames\": " << s.audioFrames
    << ", \"bytes\": " << s.audioBytes << "},\n";
  o << "  \"framing_errors\": " << s.framingErrors << ",\n";
  o << "  \"cut_video_frames\": " << s.cutVideoFrames << ",\n";
  o << "  \"frozen\": {\"sender_gone_after_ms\": " << Number(s.senderGoneAfterFreezeMs) << "},\n";
  o << "  \"latency_ms\": {\"capture_to_arrival_mean\": " << Number(s.latencyMeanMs)
    << ", \"capture_to_arrival_max\": " << Number(s.latencyMaxMs)
    << ", \"send_to_arrival_mean\": " << Number(s.sendToArrivalMeanMs) << "},\n";
  o << "  \"sync_screen\": {\"width\": " << s.lastSyncWidth << ", \"height\": " << s.lastSyncHeight << "},\n";
  o << "  \"cursor\": {\"enable\": " << s.cursorEnable << ", \"positions\": " << s.cursorPositions << "},\n";
  o << "  \"commands\": [";
  // Tracks whether an entry has been written, not the loop position: heartbeat requests are
  // skipped, and if the first packet is one, an index test would put a comma before the first
  // entry. The skipped ones still count in heartbeats_received.
  bool first = true;
  for (const ReceivedPacket& r : packets) {
    if (proto::KindOf(r.packet) == proto::kKindRequest && proto::CodeOf(r.packet) == proto::HEARTBEAT) continue;
    o << (first ? "" : ",") << "\n    {\"kind\": " << int{proto::KindOf(r.packet)} << ", \"code\": "
      << int{proto::CodeOf(r.packet)} << ", \"name\": "
      << JsonText(proto::KindOf(r.packet) == proto::kKindResponse ? "RESPONSE"
                                                                  : proto::CodeName(proto::KindOf(r.packet), proto::CodeOf(r.packet)))
      << "}";
    first = false;
  }
  o << "\n  ],\n";
  o << "  \"frames\": [";
  // capture_to_arrival_ms per frame (the last 1000 frames at most)
  size_t start = frames.size() > 1000 ? frames.size() - 1000 : 0;
  // With 1500 frames start is 500, so entries 500 to 1499 are written. The comma test compares
  // with start because the first entry need not have index 0.
  for (size_t i = start; i < frames.size(); ++i) {
    const VideoFrameRecord& f = frames[i];
    // A capture start of 0 counts as not known and gives -1, written as -1.00. A start of 5000 and
    // an arrival of 5040 give 40.00.
    double latency = f.captureStartTod ? static_cast<double>(static_cast<int64_t>(f.arrivalTod) - f.captureStartTod) : -1;
    // "bytes" is the record's length less 24, so a length of 1024 is written as 1000.
    o << (i == start ? "" : ",") << "\n    {\"bytes\": " << (f.length - 24) << ", \"timestamp\": " << f.timestamp
      << ", \"capture_start\": " << f.captureStartTod << ", \"capture_end\": " << f.captureEndTod
      << ", \"encode_end\": " << f.encodeEndTod << ", \"send\": " << f.sendTod << ", \"arrival\": " << f.arrivalTod
      << ", \"capture_to_arrival_ms\": " << Number(latency) << "}";
  }
  // With no entries the array is just an opening and a closing bracket, which is still valid JSON.
  o << "\n  ]\n}\n";
  return o.str();
}

// Replaces an existing file. If the path cannot be opened, the stream is in a failed state, the
// output is dropped and the result is false.
bool ReceiverEmulator::WriteSummary(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << SummaryJson();
  return static_cast<bool>(out);
}

// The line is cut at 319 characters, so a long sender name shortens what follows instead of
// overrunning the buffer. The joined sender text is a temporary that lives until snprintf returns,
// which keeps its c_str() valid during the call.
std::string ReceiverEmulator::StatusLine() const {
  Stats s = GetStats();
  char line[320];
  std::snprintf(line, sizeof line,
                "%s | %s | video %llu fr %.1f fps %dx%d | audio %llu fr | latency %.0f ms | cursor %s",
                s.senderConnected ? ("sender " + s.senderAddress + " '" + s.senderName + "'").c_str() : "waiting for a sender",
                s.sharing ? "SHARING" : (s.senderConnected ? "connected" : "idle"),
                static_cast<unsigned long long>(s.videoFrames), s.videoFps, s.pictureWidth, s.pictureHeight,
                static_cast<unsigned long long>(s.audioFrames), s.latencyMeanMs,
                s.cursorEnable == 1 ? "on" : "off");
  return line;
}

}  // namespace castora::emu
