#pragma once
// A receiver box in software: listens on the receiver's ports, speaks the receiver's
// side of the control, audio, video and touch channels, follows a script of behaviours
// (for tests and demos) and records and checks everything the sender sends.
//
// Extension points for other services (see README.md):
//  (a) AddCommandObserver: called for every command packet read on the control channel.
//  (b) SendPacket: writes any plain command packet (scrambled here) on the control channel.
//  (c) WriteVideoChannel: raw bytes on the video channel (reverse-mirror frames).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.h"
#include "session/command_packet.h"

namespace castora::emu {

struct Behaviour {
  uint8_t stationId = 250;                 // the receiver's byte 0
  int heartbeatIntervalMs = 500;           // receiver HEARTBEAT requests; 0 sends none
  bool listenTouch = true;                 // false: the touch port refuses connections
  bool requirePassword = false;            // QUERY_PASSWORD answers "needed"
  std::string password;                    // what CHECK_PASSWORD / SET_PASSWORD must carry
  bool answerRequestSend = true;           // false: REQUEST_SEND gets no response at all
  bool refuseRequestSend = false;          // REQUEST_SEND answered with result 0
  uint8_t otherSenderStation = 0;          // not 0: another sender is shown (status 1)
  bool reportSharing = true;               // SET_DEVICE_STATUS 7 after an accepted REQUEST_SEND
  bool reportStopped = true;               // SET_DEVICE_STATUS 6 after REQUEST_STOP (own stop)
  uint8_t sendFrameRate = 30;              // REQUEST_SEND response bytes 8 and 9
  uint8_t sendResolutionCode = 4;
  uint8_t hostType = 1;                    // GET_HOST_INFO response
  uint8_t hostFrameRate = 30;
  uint8_t hostResolutionCode = 4;
  std::string version = "2.1.7";           // GET_VERSION response (at most 8 bytes)
  uint8_t receiverStatusWhenIdle = 0;      // GET_DEV_STATUS byte 10 with no other sender
  bool decodeMedia = true;                 // decode audio (libmpg123) and video (OpenH264)
  uint64_t freezeAfterVideoFrames = 0;     // not 0: frozen (see SetFrozen) after this many video frames
  uint64_t dropAfterVideoFrames = 0;       // not 0: each sender's channels closed after this many of its frames
};

struct Options {
  std::string address = "127.0.0.1";
  uint16_t controlPort = 11102;
  uint16_t audioPort = 11103;
  uint16_t videoPort = 11104;
  uint16_t touchPort = 11101;
  std::string recordDirectory;  // received.h264, received.mp3 and summary.json go here when set
  std::string lastPicturePath;  // the last decoded picture as PPM (P6) when set
  Behaviour behaviour;
};

// One command packet as read (unscrambled), with the time it arrived.
struct ReceivedPacket {
  proto::CommandPacket packet{};
  std::chrono::steady_clock::time_point at;
};

struct Stats {
  bool senderConnected = false;
  std::string senderAddress;
  std::string senderName;        // assembled from SET_NAME / SET_NAME_MORE
  std::string macText;
  uint8_t senderStation = 0;
  bool sharing = false;          // between an accepted REQUEST_SEND and the sender's stop
  int connections = 0;           // control connections accepted so far
  bool touchConnected = false;   // the sender's touch channel has been accepted
  bool videoConnected = false;   // the sender's video channel has been accepted
  uint64_t commandPackets = 0;
  uint64_t heartbeatsReceived = 0;
  uint64_t videoFrames = 0;
  uint64_t videoBytes = 0;
  uint64_t videoDecodedPictures = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  uint64_t audioPackets = 0;     // framed packets on the audio channel
  uint64_t audioFrames = 0;      // MP3 frames decoded by libmpg123
  uint64_t audioBytes = 0;
  uint64_t framingErrors = 0;    // bad lengths on the audio or video channel
  uint64_t cutVideoFrames = 0;   // video frames whose channel ended inside them
  uint64_t videoChannelsEnded = 0;  // video channels read to their end
  bool frozen = false;           // see SetFrozen
  double senderGoneAfterFreezeMs = -1;  // from the freeze to the sender closing its control channel
  uint64_t timestampRegressions = 0;
  double videoFps = 0;           // over the arrival times of the received frames
  double latencyMeanMs = 0;      // capture-start time of day to arrival
  double latencyMaxMs = 0;
  double sendToArrivalMeanMs = 0;
  int lastSyncWidth = 0;         // from SYNC_SCREEN_WH
  int lastSyncHeight = 0;
  int cursorEnable = -1;         // last CURSOR_ENABLE byte 4
  uint64_t cursorPositions = 0;
  int lastCursorX = -1;
  int lastCursorY = -1;
};

// Per received video frame.
struct VideoFrameRecord {
  uint32_t length = 0;
  uint32_t captureStartTod = 0, captureEndTod = 0, encodeEndTod = 0, sendTod = 0;
  uint32_t timestamp = 0;
  uint32_t arrivalTod = 0;
};

class ReceiverEmulator {
 public:
  using CommandObserver = std::function<void(const proto::CommandPacket& plain)>;

  explicit ReceiverEmulator(Options options);
  ~ReceiverEmulator();
  ReceiverEmulator(const ReceiverEmulator&) = delete;
  ReceiverEmulator& operator=(const ReceiverEmulator&) = delete;

  // Opens the listeners and starts serving. False when a port cannot be bound.
  bool Start();
  void Stop();
  const Options& options() const { return options_; }

  // (a) Called on the control reader thread for every packet read, before it is answered.
  void AddCommandObserver(CommandObserver observer);
  // (b) Scrambles and writes a plain packet on the control channel.
  bool SendPacket(const proto::CommandPacket& plain);
  // (c) Raw bytes on the video channel.
  bool WriteVideoChannel(const void* data, size_t length);

  // Scripted receiver actions.
  bool SendRequest(uint8_t code, const proto::Payload& payload = {});
  bool SendCommand(uint8_t code, const proto::Payload& payload = {});
  bool SetDeviceStatus(uint8_t status);       // SET_DEVICE_STATUS 6 or 7 (or anything)
  bool PressShareButton();                     // COMMAND_SET_KEY_STATUS
  bool RequestKeyFrame();                      // KEY_FRAME request
  bool UpdateFrameRate(uint8_t frameRate, uint8_t resolutionCode);
  bool InvalidateAuth();
  bool StartReverseMirror();                   // REV_MIRROR_START
  bool SendTouch(uint8_t action, uint16_t x, uint16_t y);
  bool WriteTouchChannel(const void* data, size_t length);
  // Silent: no heartbeats and no answers (the connection stays open).
  void SetSilent(bool silent) { silent_.store(silent); }
  // Frozen: silent, and the video channel is no longer read (the sender's frames pile up
  // in its socket); the control channel is still read, so the sender's leaving is seen.
  // A new sender thaws it.
  void SetFrozen(bool frozen);
  // Closes the current sender's channels.
  void DropConnection();
  // Behaviour changes while running (under the emulator's lock).
  void UpdateBehaviour(const std::function<void(Behaviour&)>& change);

  // Records.
  std::vector<ReceivedPacket> Received() const;
  // Waits until a packet matching pred has been received (searching from index from).
  bool WaitForPacket(const std::function<bool(const proto::CommandPacket&)>& pred,
                     std::chrono::milliseconds timeout, size_t from = 0);
  bool WaitForRequest(uint8_t code, std::chrono::milliseconds timeout, size_t from = 0);
  bool WaitConnected(std::chrono::milliseconds timeout);
  bool WaitVideoFrames(uint64_t count, std::chrono::milliseconds timeout);
  Stats GetStats() const;
  std::vector<VideoFrameRecord> VideoFrames() const;
  std::string SummaryJson() const;
  bool WriteSummary(const std::string& path) const;
  bool WriteLastPicture(const std::string& path) const;  // PPM (P6)
  std::string StatusLine() const;

 private:
  struct Impl;
  Options options_;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> silent_{false};
};

// Parses "a.b.c"-style values of the command line into options; unknown "--key=value"
// pairs are kept for services started by the command line (see main.cpp).
struct CommandLine {
  Options options;
  double seconds = 0;         // 0: run until interrupted
  bool quiet = false;
  bool help = false;
  std::string error;
  std::map<std::string, std::string> extra;
};
CommandLine ParseCommandLine(int argc, char** argv);
std::string UsageText();

}  // namespace castora::emu
