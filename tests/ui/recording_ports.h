/*
 * The run and the session each hold a reference to a log that the test owns, so their lines
 * interleave in call order and can be compared with one expected list. The run also owns two real
 * queues that exist from Initialize to ReleaseQueues, and it hands out plain pointers to them. The
 * session only tests such pointers for null; its other overrides return fixed answers or do
 * nothing. The log has no lock, so the logged calls must not come from two threads at once.
 */
#pragma once
// A session port and a mirroring run that write the calls the main dialog makes of
// them into one shared log, so that the order of a flow's steps can be checked without
// a network or a screen.
#include <memory>
#include <string>
#include <vector>

#include "session/data_packet_queue.h"
#include "ui/core/mirroring_run_port.h"
#include "ui/core/session_port.h"

namespace castora::test {

using CallLog = std::vector<std::string>;

class RecordingRun : public MirroringRunPort {
 public:
  explicit RecordingRun(CallLog& log) : log_(log) {}
  // The arguments are ignored. Calling it again without ReleaseQueues destroys the earlier queues,
  // so pointers taken from them dangle.
  RunScreenSize Initialize(bool, int, int, int) override {
    log_.push_back("run: start");
    mp3_ = std::make_unique<DataPacketQueue>(8);
    nal_ = std::make_unique<DataPacketQueue>(4);
    return {1920, 1080};
  }
  // The queues survive this call, so Transmitting still answers true until ReleaseQueues drops
  // them.
  void Stop() override { log_.push_back("run: stop"); }
  void ReleaseQueues() override {
    log_.push_back("run: release queues");
    mp3_.reset();
    nal_.reset();
  }
  bool Transmitting() override { return nal_ != nullptr; }
  DataPacketQueue* Mp3Queue() override { return mp3_.get(); }
  DataPacketQueue* NalQueue() override { return nal_.get(); }
  void RequestKeyFrame() override {}
  bool StableStatus() override { return true; }

 private:
  CallLog& log_;
  std::unique_ptr<DataPacketQueue> mp3_, nal_;
};

class RecordingSession : public SessionPort {
 public:
  explicit RecordingSession(CallLog& log) : log_(log) {}
  bool Start(uint8_t, const std::string&, const std::string&, PasswordMode, const std::string&) override {
    log_.push_back("session: start");
    return true;
  }
  void StopMirror() override { log_.push_back("session: end"); }
  void SetAVStreamPointer(DataPacketQueue* audio, DataPacketQueue* video, int, int) override {
    // One non-null queue is enough to count as binding; only two null pointers give the unbind
    // line.
    log_.push_back(audio || video ? "session: bind queues" : "session: unbind queues");
  }
  void RequestSyncScreenWH(int, int) override {}
  void RequestRevMirror() override {}
  bool SendRequest(uint8_t, uint8_t) override { return true; }
  bool StartRevMirror(DataPacketQueue*) override { return true; }
  void CheckPassword(const std::string&) override {}
  void ReadMacAddress() override {}
  SharingStatus DeviceStatus() const override { return SharingStatus::kSharing; }
  void SetAutoStart(bool) override {}
  void SetUiSharingCommand(SharingCommand) override {}
  void SetHeartbeatEnabled(bool) override {}
  void SetRequiredVersion(VersionNumbers) override {}
  VersionNumbers RequiredVersion() const override { return {}; }
  VersionNumbers ReceiverVersion() const override { return {}; }
  std::string ReceiverVersionText() const override { return "0.0.0"; }
  std::string TargetName() const override { return "Room"; }
  int FrameRate() const override { return 30; }
  int Bitrate() const override { return 8'000'000; }
  int ResolutionCode() const override { return 0; }
  int StreamWidth() const override { return 1920; }
  int StreamHeight() const override { return 1080; }
  uint32_t SentFrameCounter() const override { return 0; }
  void SetResolutionChanged() override {}
  void SetSendCursor(bool) override {}

 private:
  // The log must outlive this object, even when the code under test owns the session.
  CallLog& log_;
};

}  // namespace castora::test
