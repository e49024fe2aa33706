/*
 * Presents one AVDataSender as the session port the dialog works with, mostly by direct
 * forwarding. The reverse-touch part is separate: it has its own socket and mutex, because the
 * reverse-mirror service uses it independently of the sender's calls. The dialog owns the session,
 * so the service must be stopped before the session is destroyed.
 */
#pragma once
// The receiver session of the flows, backed by AVDataSender. It also serves as the
// reverse-touch channel of the reverse-mirror service (port 11110 on the receiver).
#include <memory>
#include <mutex>

#include "reverse/reverse_touch_link.h"
#include "session/av_data_sender.h"
#include "ui/core/session_port.h"

namespace castora {

// This display's parts the session uses; each may be null (touches are then read and
// dropped, cursor positions not reported).
struct SessionDevices {
  // These are borrowed pointers: the session passes them on and does not delete them, so they have
  // to outlive it.
  InputInjector* injector = nullptr;
  PointerSource* pointer = nullptr;
  CapturedScreen* capturedScreen = nullptr;
};

class LiveSession : public SessionPort, public ReverseTouchLink {
 public:
  LiveSession(EventPoster& dialog, int heartbeatTimeoutSeconds, const SessionDevices& devices);
  ~LiveSession() override;

  bool Start(uint8_t stationId, const std::string& targetIp, const std::string& targetName, PasswordMode passwordMode,
             const std::string& password) override;
  void StopMirror() override { sender_.StopMirror(); }
  // Null queues with a size of 0 by 0 unbind the stream; the dialog does this before it releases a
  // run's queues.
  void SetAVStreamPointer(DataPacketQueue* audio, DataPacketQueue* video, int width, int height) override {
    sender_.SetAVStreamPointer(audio, video, width, height);
  }
  void RequestSyncScreenWH(int width, int height) override { sender_.RequestSyncScreenWH(width, height); }
  void RequestRevMirror() override { sender_.RequestRevMirror(); }
  // Sends the bare group and code with an empty payload.
  bool SendRequest(uint8_t group, uint8_t code) override { return sender_.SendRequest(group, code, proto::Payload{}); }
  bool StartRevMirror(DataPacketQueue* reverseQueue) override;
  void CheckPassword(const std::string& passwordUtf8) override { sender_.CheckPassword(passwordUtf8); }
  void ReadMacAddress() override { sender_.ReadMacAddress(); }

  SharingStatus DeviceStatus() const override { return sender_.DeviceStatus(); }
  void SetAutoStart(bool on) override { sender_.SetAutoStart(on); }
  void SetUiSharingCommand(SharingCommand command) override { sender_.SetUiSharingCommand(command); }
  void SetHeartbeatEnabled(bool on) override { sender_.SetHeartbeatEnabled(on); }
  // The port's third number is called build, the sender's patch; RequiredVersion maps it back the
  // same way.
  void SetRequiredVersion(VersionNumbers v) override {
    sender_.SetRequiredVersion(static_cast<int>(v.major), static_cast<int>(v.minor), static_cast<int>(v.build));
  }
  VersionNumbers RequiredVersion() const override;
  VersionNumbers ReceiverVersion() const override;
  std::string ReceiverVersionText() const override { return sender_.VersionString(); }
  std::string TargetName() const override { return sender_.TargetName(); }
  int FrameRate() const override { return sender_.FrameRate(); }
  int Bitrate() const override { return sender_.BitRate(); }
  int ResolutionCode() const override { return sender_.ResolutionCode(); }
  int StreamWidth() const override { return sender_.ScreenWidth(); }
  int StreamHeight() const override { return sender_.ScreenHeight(); }
  // The qualification is needed: an unqualified call would find this member and recurse without
  // end. The count comes from a free function, not from this object's sender.
  uint32_t SentFrameCounter() const override { return castora::SentFrameCounter(); }

  // SessionSettingsHook
  void SetResolutionChanged() override { sender_.SetResolutionChanged(); }
  void SetSendCursor(bool on) override { sender_.SetSendCursor(on); }

  // ReverseTouchLink
  bool OpenReverseTouch() override;
  void CloseReverseTouch() override;
  bool SendReverseTouch(const uint8_t* data, size_t length) override;

  AVDataSender& Sender() { return sender_; }

 private:
  // Declared first and so destroyed last, after the touch socket's mutex; the destructor has
  // stopped it by then.
  AVDataSender sender_;
  std::mutex touchMutex_;
  // Guarded by touchMutex_, since opening, sending and closing may come from different threads.
  net::SocketHandle reverseTouch_ = net::kInvalidSocket;
};

}  // namespace castora
