#pragma once
// Inner state of the receiver emulator, shared by its source files.
#include <cstdio>
#include <deque>

#include "tools/receiver-emu/media_checks.h"
#include "tools/receiver-emu/receiver_emulator.h"

namespace castora::emu {

// Bounds of what the emulator accepts from a sender on the media channels.
constexpr uint32_t kMaxAudioFrameLength = 1u << 20;
constexpr uint32_t kMaxVideoFrameLength = 32u << 20;
constexpr size_t kVideoRecordsKept = 100'000;

struct ReceiverEmulator::Impl {
  explicit Impl(ReceiverEmulator& owner) : self(owner) {}

  ReceiverEmulator& self;
  std::atomic<bool> running{false};
  std::atomic<bool> frozen{false};  // also in stats, under mutex

  // Listeners and the current sender's channels.
  net::SocketHandle controlListener = net::kInvalidSocket;
  net::SocketHandle audioListener = net::kInvalidSocket;
  net::SocketHandle videoListener = net::kInvalidSocket;
  net::SocketHandle touchListener = net::kInvalidSocket;
  std::mutex channelMutex;  // the handles below
  net::SocketHandle control = net::kInvalidSocket;
  net::SocketHandle audio = net::kInvalidSocket;
  net::SocketHandle video = net::kInvalidSocket;
  net::SocketHandle touch = net::kInvalidSocket;
  std::mutex controlSendMutex, videoSendMutex, touchSendMutex;

  std::thread acceptThread;
  std::thread heartbeatThread;
  std::mutex readersMutex;
  std::vector<std::thread> readers;  // control, audio and video readers of every connection

  // Script and records.
  mutable std::mutex mutex;
  std::condition_variable changed;
  Behaviour behaviour;
  bool authenticated = false;
  std::vector<ReceivedPacket> received;
  std::vector<CommandObserver> observers;
  Stats stats;
  std::string namePieces;
  std::deque<VideoFrameRecord> videoRecords;
  std::chrono::steady_clock::time_point firstVideoArrival, lastVideoArrival;
  std::chrono::steady_clock::time_point frozenAt;
  double latencySumMs = 0;
  uint64_t latencyCount = 0;
  double sendToArrivalSumMs = 0;
  uint32_t lastVideoTimestamp = 0;
  std::mutex pictureMutex;  // the video checker's picture while it decodes; taken before mutex
  Picture lastPicture;
  bool lastPictureFresh = false;  // the checker holds a newer picture than lastPicture
  H264Checker* videoChecker = nullptr;  // owned by the video reader while it runs

  FILE* h264File = nullptr;
  FILE* mp3File = nullptr;

  void AcceptLoop();
  void HeartbeatLoop();
  void ControlReader(net::SocketHandle s);
  void AudioReader(net::SocketHandle s);
  void VideoReader(net::SocketHandle s);
  void OnPacket(const proto::CommandPacket& p);
  bool Send(const proto::CommandPacket& plain);
  bool Respond(const proto::CommandPacket& request, uint8_t result, const proto::Payload& data = {});
  void CloseSenderChannels();
  void Freeze(bool on);  // under mutex
  bool Silent() const { return self.silent_.load() || frozen.load(); }
  void WaitWhileFrozen();
  void JoinReaders();
  net::SocketHandle Channel(net::SocketHandle Impl::*which);
};

}  // namespace castora::emu
