// The mirroring state machine: when this PC's screen is shown on the receiver.
//
//  state                 | leaves when                                 | to
//  STATUS_INIT           | first pass                                  | STATUS_SET_SETUP
//  STATUS_SET_SETUP      | the receiver accepts this sender            | STATUS_WAIT_SENDING
//  STATUS_WAIT_SENDING   | command toggle/start, or auto-start         | STATUS_REQ_SENDING
//  STATUS_REQ_SENDING    | REQUEST_SEND accepted / refused             | STATUS_WAIT_SHARING / WAIT_SENDING
//  STATUS_WAIT_SHARING   | receiver reports sharing / refusal time-out | STATUS_SED_SENDING / WAIT_SENDING
//  STATUS_SED_SENDING    | resolution change / command toggle or stop  | STATUS_RES_CHANGED / REQ_STOP
//  STATUS_REQ_STOP       | REQUEST_STOP sent                           | STATUS_HAD_STOP
//  STATUS_HAD_STOP       | receiver reports stop, or 11 tries          | STATUS_WAIT_SENDING (else REQ_STOP)
//  STATUS_RES_CHANGED    | command start (stream restarted)            | STATUS_SED_SENDING
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "session/av_data_sender.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {

namespace {
constexpr auto kPassPause = std::chrono::milliseconds(1);
constexpr auto kSetupPoll = std::chrono::milliseconds(200);
constexpr auto kWaitSendingPoll = std::chrono::milliseconds(100);
constexpr auto kWaitSharingPoll = std::chrono::milliseconds(10);
constexpr auto kStopPause = std::chrono::milliseconds(100);
constexpr auto kResChangedPoll = std::chrono::milliseconds(100);
constexpr int kRefusalWaitPasses = 200;  // wait for sharing after a refusal: about 2 s
constexpr int kStopTriesMax = 10;        // 11 REQUEST_STOP in all
}  // namespace

// Takes the waiting command and leaves kNone, so each one is handed out once. A UI command wins; a
// receiver command then stays stored for a later call.
SharingCommand AVDataSender::TakeCommand() {
  SharingCommand command = uiCommand_.exchange(SharingCommand::kNone);
  if (command != SharingCommand::kNone) return command;
  return receiverCommand_.exchange(SharingCommand::kNone);
}

void AVDataSender::ApplyExtendedScreenRequest() {
  // The pointer is loaded once, so the null test and the call below use the same value even if
  // another thread changes extendedScreen_.
  ExtendedScreenHook* hook = extendedScreen_.load();
  if (!hook) return;
  if (g_settings.extendedScreenRequest.load())
    hook->OpenVisualScreen();
  else
    hook->CloseVisualScreen();
}

void AVDataSender::CloseVisualScreen() {
  if (ExtendedScreenHook* hook = extendedScreen_.load()) hook->CloseVisualScreen();
}

// Runs until mirroring_ turns false, then winds down. Each pass takes at most one command, handles
// one state and publishes the result in mirrorState_. The requests and sleeps run inside the pass,
// so a cleared mirroring_ is noticed only when the current pass has ended.
void AVDataSender::MirroringFunc() {
  CASTORA_TRACE_IF(g_trace.avDataSender, "MirroringFunc\n");
  // Copied once, so a later change of autoStart_ does not affect this run. Zero sends the
  // notification below, and 1 starts sharing without a command.
  int autoStart = autoStart_.load();
  int refusalCounter = 0;
  int stopTries = 0;
  deviceStatus_.store(SharingStatus::kConnected);
  if (autoStart == 0) Notify(WM_EV_AVS_CONT);

  int state = STATUS_INIT;
  while (mirroring_.load()) {
    // Until the receiver has accepted this sender a command is left waiting: the main
    // dialog offers the Mirror button as soon as the connection stands, and a press made
    // in that moment must start sharing once the receiver is ready, not vanish.
    const bool settingUp = state == STATUS_INIT || state == STATUS_SET_SETUP;
    // TakeCommand empties the slot, so a command has effect only if the state handled in this same
    // pass looks at it; it is not kept for the next one.
    SharingCommand command = settingUp ? SharingCommand::kNone : TakeCommand();
    switch (state) {
      case STATUS_INIT:
        state = STATUS_SET_SETUP;
        break;

      case STATUS_SET_SETUP:
        CASTORA_TRACE_IF(g_trace.avDataSender, "STATUS_SET_SETUP(Auth:%d)\n", authenticated_.load());
        if (authenticated_.load())
          state = STATUS_WAIT_SENDING;
        else
          std::this_thread::sleep_for(kSetupPoll);
        break;

      case STATUS_WAIT_SENDING:
        // Discards a size change left from before this request; otherwise the first pass of
        // STATUS_SED_SENDING would go straight to STATUS_RES_CHANGED.
        resolutionChanged_.store(0);
        // Checked again because authentication can be withdrawn while waiting here. autoStart is
        // left as it is, so a pending automatic start survives the way back through setup.
        if (!authenticated_.load()) {
          state = STATUS_SET_SETUP;
        } else if (command == SharingCommand::kToggle || command == SharingCommand::kStart || autoStart == 1) {
          CASTORA_TRACE_IF(g_trace.avDataSender, "STATUS_WAIT_SENDING Get iCmd=%d,iAuto=%d\n", static_cast<int>(command), autoStart);
          // Allows one automatic start per run: after a refusal or a stop, sharing needs a
          // command.
          autoStart = 0;
          state = STATUS_REQ_SENDING;
        } else {
          std::this_thread::sleep_for(kWaitSendingPoll);
        }
        break;

      case STATUS_REQ_SENDING: {
        // kRequestSendAgain matches neither branch below, so the state stays and the next pass
        // asks again, after mirroring_ has been checked.
        int r = RequestSend();
        if (r == kRequestSendAccepted) {
          CASTORA_TRACE_IF(g_trace.avDataSender, "status req sending,success ,go to sending\n");
          state = STATUS_WAIT_SHARING;
        } else if (r == kRequestSendRefused) {
          CASTORA_TRACE_IF(g_trace.avDataSender, "status req sending,fail ,go to wait sending\n");
          // Arms the time limit of STATUS_WAIT_SHARING for the next request that gets that far.
          refusalCounter = 1;
          state = STATUS_WAIT_SENDING;
        }
        break;
      }

      case STATUS_WAIT_SHARING:
        // Acceptance only leads to this state. Media waits until deviceStatus_ says kSharing,
        // which is not set in this function.
        if (deviceStatus_.load() == SharingStatus::kSharing) {
          SendCursorEnable(1);
          ApplyExtendedScreenRequest();
          Notify(WM_EV_AVS_SHAR);
          state = STATUS_SED_SENDING;
        } else {
          // Zero means no refusal, and then this wait has no time limit. Counting from 1, the
          // limit of 200 is reached on the 199th pass, after 198 sleeps of 10 ms plus the pass
          // pauses.
          if (refusalCounter != 0) ++refusalCounter;
          if (refusalCounter >= kRefusalWaitPasses) {
            CASTORA_TRACE_IF(g_trace.avDataSender, "status wait to sharing :timeout,go to wait sending\n");
            refusalCounter = 0;
            state = STATUS_WAIT_SENDING;
          } else {
            std::this_thread::sleep_for(kWaitSharingPoll);
          }
        }
        break;

      case STATUS_SED_SENDING:
        if (resolutionChanged_.load()) {
          CASTORA_TRACE_IF(g_trace.avDataSender, "m_ResolutionChanged\n");
          SendCursorEnable(0);
          // Cleared before the notification, so that a further change made in response to it stays
          // set and is handled on the return to STATUS_SED_SENDING.
          resolutionChanged_.store(0);
          ApplyExtendedScreenRequest();
          Notify(WM_EV_AVS_RESC);
          state = STATUS_RES_CHANGED;
        } else if (command != SharingCommand::kToggle && command != SharingCommand::kStop) {
          // Reached with no command and also with kStart, which changes nothing while sharing. One
          // call per pass lets commands, size changes and mirroring_ be looked at between calls.
          SendMedia();
        } else {
          stopTries = 1;
          CASTORA_TRACE_IF(g_trace.avDataSender, "STATUS_SED_SENDING Get iCmd=%d,ResChg=%d\n", static_cast<int>(command), 0);
          state = STATUS_REQ_STOP;
        }
        break;

      case STATUS_REQ_STOP:
        RequestStop();
        // Leaves the receiver time to report the stop before STATUS_HAD_STOP reads deviceStatus_.
        std::this_thread::sleep_for(kStopPause);
        state = STATUS_HAD_STOP;
        break;

      case STATUS_HAD_STOP:
        CASTORA_TRACE_IF(g_trace.avDataSender, "STATUS_HAD_STOP\n");
        if (deviceStatus_.load() == SharingStatus::kConnectOk) {
          CASTORA_TRACE_IF(g_trace.avDataSender, "status wait to stop :go to wait sending\n");
          SendCursorEnable(0);
          Notify(WM_EV_AVS_STOP);
          state = STATUS_WAIT_SENDING;
        } else if (stopTries <= kStopTriesMax) {
          // stopTries starts at 1 and is tested before it is raised, so the values 1 to 10 each
          // cause one more request: 1 + 10 = 11.
          ++stopTries;
          state = STATUS_REQ_STOP;
        } else {
          CASTORA_TRACE_IF(g_trace.avDataSender, "timeout :go to wait sending\n");
          // With the tries used up, the stop is treated as done, with the same notification as a
          // reported one, so the machine cannot hang on a silent receiver.
          SendCursorEnable(0);
          Notify(WM_EV_AVS_STOP);
          state = STATUS_WAIT_SENDING;
        }
        break;

      case STATUS_RES_CHANGED:
        CASTORA_TRACE_IF(g_trace.avDataSender, "STATUS_RES_CHANGED\n");
        std::this_thread::sleep_for(kResChangedPoll);
        // kStart is the only command that leaves this state. The new size must be in screenWidth_
        // and screenHeight_ before it is given, because they are read here and sent before media
        // resumes.
        if (command == SharingCommand::kStart) {
          RequestSyncScreenWH(screenWidth_.load(), screenHeight_.load());
          SendCursorEnable(1);
          state = STATUS_SED_SENDING;
        }
        break;

      default:
        state = STATUS_INIT;
        break;
    }
    // Published after the switch, so readers see the state the next pass will handle.
    mirrorState_.store(state);
    std::this_thread::sleep_for(kPassPause);
  }

  // Tested before deviceStatus_ is reset below, or the receiver would not be told to stop. The
  // final notification comes after both statuses are reset, so its handler finds the ended values.
  if (deviceStatus_.load() == SharingStatus::kSharing) RequestStop();
  SendCursorEnable(0);
  deviceStatus_.store(SharingStatus::kNotConnected);
  mirrorState_.store(STATUS_INIT);
  CloseVisualScreen();
  Notify(WM_EV_AVS_DISC);
  CASTORA_TRACE_IF(g_trace.avDataSender, "exit MirroringFunc\n");
}

// Asks the receiver to show this sender and reduces the outcome to accepted, refused or again. A
// refusal is not final: a GET_DEV_STATUS query follows, and the receiver status in its answer
// decides what the caller does next.
int AVDataSender::RequestSend() {
  using namespace proto;
  CASTORA_TRACE_IF(g_trace.avDataSender, "RequestSend\n");
  auto ticket = ExpectResponse(REQUEST_SEND);
  SendRequest(kGroup4, REQUEST_SEND, EmptyPayload());
  std::optional<CommandPacket> response = WaitResponse(ticket);
  if (!response) return kRequestSendAccepted;  // no answer counts as accepted
  const CommandPacket& r = *response;
  CASTORA_TRACE_IF(g_trace.avDataSender, "Request send result:%d\n", r[kByteResult]);
  if (r[kByteResult] == kResultDone) {
    // A zero byte leaves the stored value unchanged; a reply with 30 and 0 sets the frame rate and
    // keeps the resolution code.
    if (r[kByteSendFrameRate] != 0) frameRate_.store(r[kByteSendFrameRate]);
    if (r[kByteSendResolution] != 0) resolutionCode_.store(r[kByteSendResolution]);
    TraceF("send req frame:%d,res:%d\n", r[kByteSendFrameRate], r[kByteSendResolution]);
    return kRequestSendAccepted;
  }

  auto statusTicket = ExpectResponse(GET_DEV_STATUS);
  Payload query{};
  query[0] = kDevStatusQueryAfterRefusal;
  std::optional<CommandPacket> status;
  if (SendRequest(kGroup3, GET_DEV_STATUS, query))
    status = WaitResponse(statusTicket);
  else
    CancelExpect(statusTicket);
  // The answer must echo the query value 1. This keeps out an answer to the query RequestStop
  // makes with 0, which has the same code.
  if (!status || (*status)[kByteDevStatusEcho] != kDevStatusQueryAfterRefusal) {
    CASTORA_TRACE_IF(g_trace.avDataSender, "utCtrlRequestGetDevStatus ERR\n");
    return kRequestSendRefused;
  }
  const CommandPacket& s = *status;
  CASTORA_TRACE_IF(g_trace.avDataSender, "type(%d), receiverStatus(%d), target(%d), force(%d)\n",
                   s[kByteDevStatusType], s[kByteDevStatusReceiver], s[kByteDevStatusShownStation],
                   s[kByteDevStatusForce]);
  switch (s[kByteDevStatusReceiver]) {
    case kReceiverNeedsAuthentication:
      CASTORA_TRACE_IF(g_trace.avDataSender,
                       "tartget device response no authenticate to share, need to request authenticate\n");
      return kRequestSendRefused;
    case kReceiverLocked:
      CASTORA_TRACE_IF(g_trace.avDataSender, "target device is locked\n");
      return kRequestSendRefused;
    case kReceiverShowingSender: {
      uint8_t shown = s[kByteDevStatusShownStation];
      CASTORA_TRACE_IF(g_trace.avDataSender, "target monitor connected to %d, local ip is %d \n", shown,
                       stationId_.load());
      // With station 5 here, a shown station of 5 means sharing already stands and the refusal is
      // ignored. A shown station of 7 is asked to stop first, and the request is then repeated.
      if (shown == stationId_.load()) {
        CASTORA_TRACE_IF(g_trace.avDataSender, "connected\n");
        return kRequestSendAccepted;
      }
      Payload drop{};
      // Names the station to stop, unlike the empty payload RequestStop sends for this sender.
      drop[0] = shown;
      if (SendRequest(kGroup4, REQUEST_STOP, drop))
        CASTORA_TRACE_IF(g_trace.avDataSender, "stop request send to %d\n", shown);
      else
        CASTORA_TRACE_IF(g_trace.avDataSender, "fail to stop request send to %d\n", shown);
      return kRequestSendAgain;
    }
    case kReceiverIdle:
      return kRequestSendAgain;
    // A status outside the four known values counts as accepted, leaving STATUS_WAIT_SHARING to
    // wait for the receiver's report.
    default:
      return kRequestSendAccepted;
  }
}

// A successful SendRequest ends the work; only a failed one leads to a status query, whose result
// is merely traced. Callers get no result, so STATUS_HAD_STOP judges the stop by deviceStatus_.
void AVDataSender::RequestStop() {
  using namespace proto;
  CASTORA_TRACE_IF(g_trace.avDataSender, "RequestStop\n");
  if (SendRequest(kGroup4, REQUEST_STOP, EmptyPayload())) {
    CASTORA_TRACE_IF(g_trace.avDataSender, "Dev Stop Succuss\n");
    return;
  }
  auto ticket = ExpectResponse(GET_DEV_STATUS);
  Payload query{};
  query[0] = kDevStatusQueryAfterStop;
  std::optional<CommandPacket> status;
  if (SendRequest(kGroup4, GET_DEV_STATUS, query))
    status = WaitResponse(ticket);
  else
    CancelExpect(ticket);
  if (status && (*status)[kByteDevStatusReceiver] == kReceiverIdle)
    CASTORA_TRACE_IF(g_trace.avDataSender, "Dev Stop Succuss\n");
  else
    CASTORA_TRACE_IF(g_trace.avDataSender, "Dev Stop Failure\n");
}

void AVDataSender::SendCursorEnable(int enable) {
  CASTORA_TRACE_IF(g_trace.avDataSender, "m_bSendCursor:%d,enable:%d\n", sendCursor_.load(), enable);
  // Only enabling depends on sendCursor_. Disabling goes out regardless, so a cursor enabled
  // earlier can be turned off after the setting has changed.
  if (enable > 0 && sendCursor_.load() == 0) return;
  proto::Payload payload{};
  payload[0] = static_cast<uint8_t>(enable);
  SendRequest(proto::kGroup4, proto::CURSOR_ENABLE, payload);
}

void AVDataSender::RequestSyncScreenWH(int width, int height) {
  // Zero stands for the stored dimension. The casts below keep 16 bits, so a size must not exceed
  // 65,535.
  if (width == 0) width = screenWidth_.load();
  if (height == 0) height = screenHeight_.load();
  CASTORA_TRACE_IF(g_trace.avDataSender, "RequestSyncScreenWH:w:%d,h:%d\n", width, height);
  SendRequest(proto::kGroup4, proto::SYNC_SCREEN_WH,
              proto::SyncScreenPayload(static_cast<uint16_t>(width), static_cast<uint16_t>(height)));
}

}  // namespace castora
