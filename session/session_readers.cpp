// The receiver's side of the conversation: command packets on the control channel,
// touch frames on the touch channel and reverse-mirror frames on the video channel.
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "session/rev_mirror_frame.h"
#include "session/touch_frame.h"
#include "session/version_text.h"
#include "shell/process_state.h"

namespace castora {

namespace {
// At 20 ms, a channel whose reads fail at once is tried at most some 50 times a second instead of
// spinning.
constexpr auto kReadRetryPause = std::chrono::milliseconds(20);
constexpr int kRevMirrorPollMs = 100;  // how often an idle reverse-mirror reader checks its flag
}  // namespace

// Reads fixed-size packets and hands each to one handler by its kind. A failed read does not end
// the thread: it pauses and tries again until readers_ is cleared.
void AVDataSender::ReadingCmdFunc() {
  CASTORA_TRACE_IF(g_trace.avDataSender, "ReadingCmdFunc\n");
  while (readers_.load()) {
    proto::CommandPacket packet{};
    if (!net::RecvExact(ControlSocket(), packet.data(), packet.size())) {
      CASTORA_TRACE_IF(g_trace.avDataSender, "read command from sever error. retry=%d\n", 0);
      std::this_thread::sleep_for(kReadRetryPause);
      continue;
    }
    // Must come before KindOf and CodeOf: it works on the packet in place, and the fields are
    // taken from the result.
    proto::Scramble(packet);
    uint8_t kind = proto::KindOf(packet);
    uint8_t code = proto::CodeOf(packet);
    // Affects the trace alone: requests, responses and codes 0 and 1 are left out of it, but are
    // still dispatched below.
    if (kind != proto::kKindRequest && kind != proto::kKindResponse && code != 0 && code != 1)
      CASTORA_TRACE_IF(g_trace.avDataSender, "receive cmd, type=%d, code=%d\n", kind, code);
    switch (kind) {
      case proto::kKindRequest: OnRequest(packet); break;
      case proto::kKindResponse: OnResponse(packet); break;
      case proto::kKindCommand: ProcessCommand(packet); break;
      case proto::kKindUnknown: CASTORA_TRACE_IF(g_trace.avDataSender, "got unknown code=%d\n", code); break;
      default: break;
    }
  }
  readers_.store(0);
  deviceStatus_.store(SharingStatus::kNotConnected);
  CASTORA_TRACE_IF(g_trace.avDataSender, "exit ReadingCmdFunc\n");
}

// Every request gets exactly one response, built from the packet it answers; a code without a case
// here is refused rather than ignored.
void AVDataSender::OnRequest(const proto::CommandPacket& packet) {
  using namespace proto;
  switch (CodeOf(packet)) {
    case HEARTBEAT:
      // Refills the count that HeartbeatWatch lowers once per pass. With a time-out of 10, nine
      // passes without a heartbeat take it from 10 to 1, where the session ends if
      // heartbeatEnabled_ is set.
      heartbeatCountdown_.store(heartbeatTimeout_.load());
      SendResponse(kResultDone, packet);
      break;
    case REQUEST_SEND:
    case REQUEST_SEND_ALT:
      SetReceiverCommand(SharingCommand::kStart);
      SendResponse(kResultDone, packet);
      break;
    case REQUEST_STOP:
      SetReceiverCommand(SharingCommand::kStop);
      SendResponse(kResultDone, packet);
      break;
    case KEY_FRAME:
      SendResponse(kResultDone, packet);
      Notify(WM_EV_AVS_IDR);
      break;
    case UPDATE_FRAMERATE: {
      uint8_t frameRate = packet[kByteUpdateFrameRate];
      uint8_t resolution = packet[kByteUpdateResolution];
      TraceF("UPDATE_FRAMERATE(frame:%d,res:%d)\n", frameRate, resolution);
      // Zero means keep the current value, and a repeated value is no change. With 25 in force, a
      // request for frame rate 30 and resolution 0 stores 30, leaves the resolution code alone and
      // calls SetResolutionChanged once.
      if (frameRate != 0 && frameRate != frameRate_.load()) {
        frameRate_.store(frameRate);
        SetResolutionChanged();
      }
      if (resolution != 0 && resolution != resolutionCode_.load()) {
        resolutionCode_.store(resolution);
        SetResolutionChanged();
      }
      SendResponse(kResultDone, packet);
      break;
    }
    default:
      SendResponse(kResultRefused, packet);
      break;
  }
}

// Chooses by the code of the request being answered, not by the packet's own code. Responses to
// requests without a case here, such as SET_PASSWORD, still go through pending_ first.
void AVDataSender::OnResponse(const proto::CommandPacket& packet) {
  using namespace proto;
  pending_.Complete(packet);
  switch (AnsweredCodeOf(packet)) {
    case GET_VERSION: {
      std::string text(VersionTextOf(packet));
      CASTORA_TRACE_IF(g_trace.avDataSender, "verstr:%s\n", text.c_str());
      VersionNumbers v = ParseVersionText(text);
      {
        // The lock is needed for the string, as for password_ in WorkingFuncd; the three numbers
        // are stored one by one outside it.
        std::lock_guard<std::mutex> lock(textMutex_);
        versionString_ = text;
      }
      versionMajor_.store(v.major);
      versionMinor_.store(v.minor);
      versionPatch_.store(v.patch);
      break;
    }
    // Answers the query WorkingFuncd sends in kAsk mode after setting authenticated_ to 0. A 1
    // leaves it at 0 and posts a notice, a 0 sets it, and other values change nothing.
    case QUERY_PASSWORD:
      if (packet[kBytePasswordNeeded] == 1) {
        CASTORA_TRACE_IF(g_trace.avDataSender, "need password\n");
        Notify(WM_EV_AVS_PSW);
      } else if (packet[kBytePasswordNeeded] == 0) {
        CASTORA_TRACE_IF(g_trace.avDataSender, "no need password\n");
        authenticated_.store(1);
      }
      break;
    // A refusal leaves authenticated_ as it was and only posts the notice.
    case CHECK_PASSWORD:
      if (packet[kByteResult] == kResultDone)
        authenticated_.store(1);
      else
        Notify(WM_EV_AVS_AU_F);
      break;
    case GET_HOST_INFO: {
      uint8_t type = packet[kByteHostType];
      hostType_.store(type);
      hostFrameRate_.store(packet[kByteHostFrameRate]);
      hostResolution_.store(packet[kByteHostResolution]);
      CASTORA_TRACE_IF(g_trace.avDataSender, "GET_HOST_INFO(type:%d,frame:%d,res:%d)\n", type,
                       packet[kByteHostFrameRate], packet[kByteHostResolution]);
      // These two types override whatever rates the receiver reported. Here resolution code 0 is
      // really stored, while a reported 0 in the branch below is skipped. FollowLink takes up
      // bitRate_ when it restarts its link rate.
      if (type == kHostTypeLowPowerA || type == kHostTypeLowPowerB) {
        bitRate_.store(kBitRateLowPower);
        frameRate_.store(kLowPowerFrameRate);
        resolutionCode_.store(0);
      } else if (type != kHostTypeNoChange) {
        // A reported 30 and 0 sets the frame rate to 30 and keeps the resolution code. For
        // kHostTypeNoChange the reported values are recorded above but not applied.
        if (hostFrameRate_.load() != 0) frameRate_.store(hostFrameRate_.load());
        if (hostResolution_.load() != 0) resolutionCode_.store(hostResolution_.load());
      }
      break;
    }
    default:
      break;
  }
}

// Unlike OnRequest, this does not answer everything: INVALIDATE_AUTH, REV_MIRROR_START and unknown
// codes get no response.
void AVDataSender::ProcessCommand(const proto::CommandPacket& packet) {
  using namespace proto;
  uint8_t code = CodeOf(packet);
  CASTORA_TRACE_IF(g_trace.avDataSender, "ProcessCommand: code=%d\n", code);
  switch (code) {
    case CMD_REQUEST_SEND:
      CASTORA_TRACE_IF(g_trace.avDataSender, "OnReceiveCommand cmd to request send\n");
      SetReceiverCommand(SharingCommand::kStart);
      SendResponse(kResultDone, packet);
      break;
    case INVALIDATE_AUTH:
      CASTORA_TRACE_IF(g_trace.avDataSender, "invalidate auth\n");
      authenticated_.store(0);
      Notify(WM_EV_AVS_PSW);
      break;
    case SET_DEVICE_STATUS: {
      uint8_t status = packet[kByteDeviceStatus];
      CASTORA_TRACE_IF(g_trace.avDataSender, "ProcessCommand: SET_DEVICE_STATUS status=%d\n", status);
      // Other status values leave deviceStatus_ unchanged but are still answered as done.
      if (status == SHARING_STATUS_CONNECT_OK) {
        deviceStatus_.store(SharingStatus::kConnectOk);
        CASTORA_TRACE_IF(g_trace.avDataSender, "OnReceiveCommand SET_DEVICE_STATUS:  SHARING_STATUS_CONNECT_OK\n");
      } else if (status == SHARING_STATUS_SHARING) {
        deviceStatus_.store(SharingStatus::kSharing);
        CASTORA_TRACE_IF(g_trace.avDataSender, "OnReceiveCommand ET_DEVICE_STATUS:  SHARING_STATUS_SHARING\n");
      }
      SendResponse(kResultDone, packet);
      break;
    }
    case COMMAND_SET_KEY_STATUS:
      CASTORA_TRACE_IF(g_trace.avDataSender, "OnReceiveCommand COMMAND_SET_KEY_STATUS\n");
      SetReceiverCommand(SharingCommand::kToggle);
      SendResponse(kResultDone, packet);
      break;
    // Only posts the notice; the reverse-mirror reader is not started from here.
    case REV_MIRROR_START:
      CASTORA_TRACE_IF(g_trace.avDataSender, "OnReceiveCommand start to reverse mirror\n");
      Notify(WM_EV_AVS_REVM);
      break;
    default:
      break;
  }
}

void AVDataSender::ReadingTouchFunc() {
  CASTORA_TRACE_IF(g_trace.avDataSender, "ReadingTouchFunc\n");
  // The socket is loaded anew for each read, so a read always uses the handle touch_ holds at that
  // moment.
  proto::ReadExactFn read = [this](void* into, size_t n) { return net::RecvExact(touch_.load(), into, n); };
  while (readers_.load()) {
    proto::TouchPoint point;
    proto::TouchReadResult result = proto::ReadTouchFrame(read, &point);
    // Nothing was taken as a frame yet, so trying again is possible here; a failure after the
    // first four bytes comes back as kBrokenFrame instead.
    if (result == proto::TouchReadResult::kNoFrame) {
      CASTORA_TRACE_IF(g_trace.avDataSender, "read touch from server error.\n");
      std::this_thread::sleep_for(kReadRetryPause);
      continue;
    }
    CASTORA_TRACE_IF(g_trace.avDataSender, "receive touch data from server.\n");
    if (result == proto::TouchReadResult::kBrokenFrame) {
      // Where the next frame starts is unknown: the rest of this one would be read as
      // frames and injected. The touch channel is closed; the session goes on without
      // touches (the readers flag stays for the command reader).
      TraceF("touch frame broken, touch channel closed\n");
      net::ShutdownSocket(touch_.load());
      CASTORA_TRACE_IF(g_trace.avDataSender, "exit ReadingTouchFunc\n");
      return;
    }
    // A short frame must not pass: its point still holds the defaults, and action 0 would be
    // injected as a release. Without an injector, frames are still read and dropped.
    if (result == proto::TouchReadResult::kFrame && touchInjector_) touchInjector_->InjectTouch(point);
  }
  readers_.store(0);
  CASTORA_TRACE_IF(g_trace.avDataSender, "exit ReadingTouchFunc\n");
}

// Reads from the same socket that SendBoundMedia sends video on. Results that leave the stream at
// a frame boundary let the loop go on, even if the data was dropped; losing the boundary ends it.
void AVDataSender::ReadingRevMirrorFunc() {
  CASTORA_TRACE_IF(g_trace.avDataSender, "ReadingRevMirrorFunc\n");
  proto::ReadExactFn read = [this](void* into, size_t n) { return net::RecvExact(video_.load(), into, n); };
  while (revMirror_.load()) {
    // Waits for the next frame in short steps so that the flag is seen while the
    // receiver sends nothing (the video channel stays open for the stream).
    int ready = net::WaitReadable(video_.load(), kRevMirrorPollMs);
    // Nothing arrived within 100 ms, so the flag is looked at again. Once a frame has begun, the
    // flag is not checked until ReadRevMirrorFrame returns.
    if (ready == 0) continue;
    if (ready < 0) {
      std::this_thread::sleep_for(kReadRetryPause);
      continue;
    }
    // Starts at 0 because it is set only when the length could be read. The queue is loaded per
    // frame, so binding or unbinding one takes effect from the next frame; null gives kNoQueue.
    uint32_t length = 0;
    proto::RevMirrorReadResult result = proto::ReadRevMirrorFrame(read, revMirrorQueue_.load(), &length);
    switch (result) {
      case proto::RevMirrorReadResult::kQueued:
        break;
      case proto::RevMirrorReadResult::kNoLength:
        std::this_thread::sleep_for(kReadRetryPause);
        break;
      case proto::RevMirrorReadResult::kBrokenFrame:
        TraceF("recv out2\n");
        break;
      case proto::RevMirrorReadResult::kBadLength:
      case proto::RevMirrorReadResult::kTopBitLength:
      case proto::RevMirrorReadResult::kNoQueue:
        // Shown as a signed number, so a length with its top bit set appears negative. For
        // kNoQueue the length itself was in range.
        TraceF("err buflen=%d\n", static_cast<int>(length));
        break;
    }
    if (result == proto::RevMirrorReadResult::kBrokenFrame || result == proto::RevMirrorReadResult::kTopBitLength) {
      // A frame that broke off, or one too long to read through, leaves the reader at an
      // unknown place in the video channel, which this program's own video shares: the
      // channel is shut down and the session ends as a dead connection does.
      net::ShutdownSocket(video_.load());
      EndSessionAsLost();
      break;
    }
  }
  // The break above does not itself clear the flag, so it is cleared here for both ways out.
  revMirror_.store(0);
  CASTORA_TRACE_IF(g_trace.avDataSender, "exit ReadingRevMirrorFunc\n");
}

}  // namespace castora
