/*
 * Builds the sender with this display's devices and hooks, and adds the two things the sender is
 * not asked to do itself: version numbers without a sign and a separately locked reverse-touch
 * socket.
 */
#include "ui/core/live/live_session.h"

#include "capture/encoder_front_end.h"
#include "capture/extended_screen.h"

namespace castora {
namespace {

AVDataSender::Options SessionOptions(int heartbeatTimeoutSeconds, const SessionDevices& devices) {
  AVDataSender::Options o;
  o.heartbeatTimeoutSeconds = heartbeatTimeoutSeconds;
  o.injector = devices.injector;
  o.capturedScreen = devices.capturedScreen;
  return o;
}

// A plain cast would turn -1 into 4294967295, which would beat any real number in the dialog's
// version comparison; here it becomes 0.
unsigned NonNegative(int v) { return v < 0 ? 0u : static_cast<unsigned>(v); }

}  // namespace

LiveSession::LiveSession(EventPoster& dialog, int heartbeatTimeoutSeconds, const SessionDevices& devices)
    : sender_(dialog, SessionOptions(heartbeatTimeoutSeconds, devices)) {
  // The pointer source is set through its own call and is not part of the options, so a display
  // without one skips it.
  if (devices.pointer) sender_.SetPointerSource(devices.pointer);
  sender_.SetExtendedScreenHook(&VisualScreenHook());
  sender_.SetVideoRateHook(&E2S_LinkRateHook());
}

// The sender is stopped first, while the members declared after it still exist.
LiveSession::~LiveSession() {
  sender_.StopMirror();
  CloseReverseTouch();
}

bool LiveSession::Start(uint8_t stationId, const std::string& targetIp, const std::string& targetName,
                        PasswordMode passwordMode, const std::string& password) {
  return sender_.Start(stationId, targetIp.c_str(), targetName.c_str(), passwordMode, password);
}

bool LiveSession::StartRevMirror(DataPacketQueue* reverseQueue) {
  // The queue is bound before the request, so the sender has a place for the reverse stream as
  // soon as it starts.
  sender_.BindRevMirrorQueue(reverseQueue);
  return sender_.avsenderStartRevMirror();
}

VersionNumbers LiveSession::RequiredVersion() const {
  return {NonNegative(sender_.RequiredMajor()), NonNegative(sender_.RequiredMinor()),
          NonNegative(sender_.RequiredPatch())};
}

VersionNumbers LiveSession::ReceiverVersion() const {
  return {NonNegative(sender_.VersionMajor()), NonNegative(sender_.VersionMinor()),
          NonNegative(sender_.VersionPatch())};
}

bool LiveSession::OpenReverseTouch() {
  std::lock_guard<std::mutex> lock(touchMutex_);
  if (reverseTouch_ != net::kInvalidSocket) return true;
  return sender_.CreateSocket(&reverseTouch_, proto::kReverseTouchPort);
}

void LiveSession::CloseReverseTouch() {
  std::lock_guard<std::mutex> lock(touchMutex_);
  if (reverseTouch_ == net::kInvalidSocket) return;
  net::ShutdownSocket(reverseTouch_);
  net::CloseSocket(reverseTouch_);
}

bool LiveSession::SendReverseTouch(const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> lock(touchMutex_);
  // Sending under the lock keeps CloseReverseTouch from closing the socket in the middle of a
  // packet; a slow send therefore also delays the close.
  return reverseTouch_ != net::kInvalidSocket && net::SendAll(reverseTouch_, data, length);
}

}  // namespace castora
