/*
 * Runs the main dialog: it turns window messages, button commands and timers into connecting,
 * mirroring and disconnecting, and updates the controls to match. Worker parts report back by
 * posting messages, which OnMessage sorts to one handler per source. The three entry modes
 * (receiver list, six-digit PIN through a query server, eight-digit PIN giving an address) meet in
 * StartConnection, and the session's events drive the rest. Initialize must run first;
 * ShutdownSequence takes everything down in a fixed order.
 */
#include "ui/core/main_dialog_controller.h"

#include <cstdio>

#include "platform/socket.h"
#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "shell/settings_values.h"
#include "ui/core/control_ids.h"
#include "ui/core/desktop_session_event.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/input_dialogs.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/core/mirroring_run_port.h"
#include "ui/core/pin_code.h"
#include "ui/core/query_client_port.h"
#include "ui/core/reverse_player_port.h"
#include "ui/core/string_table.h"

namespace castora {
namespace {

constexpr uint32_t kBackspace = 8;
constexpr int kPin8PauseMs = 500;
constexpr uint8_t kGroupControl = 3;
constexpr uint8_t kCodeDisconnectA = 131;
constexpr uint8_t kCodeDisconnectB = 135;
constexpr const char* kEmptyBox = "-";

std::string Format(const char* format, const std::string& a, const std::string& b) {
  // The format must hold exactly two %s. Longer results are cut to 511 bytes plus the terminator.
  char text[512];
  std::snprintf(text, sizeof text, format, a.c_str(), b.c_str());
  return text;
}

}  // namespace

MainDialogController::MainDialogController(MainDialogDeps deps) : d_(std::move(deps)) {
  // Without a supplied address function the loopback address is used, so the PIN paths can call it
  // unchecked.
  if (!d_.thisPcAddress) d_.thisPcAddress = [] { return std::string("127.0.0.1"); };
}

MainDialogController::~MainDialogController() {
  // The close button destroys the window without the shutdown sequence; the session's
  // and the run's threads must still end before their objects go.
  ShutdownSequence();
}

bool MainDialogController::PinMode() const { return mode_ == kMirrorViaPin6 || mode_ == kMirrorViaPin8; }
// Gives 8 for each mode other than Pin6, the list mode included, so check PinMode() where that
// matters.
int MainDialogController::PinLength() const { return mode_ == kMirrorViaPin6 ? 6 : 8; }
// Position runs from 0 to PinLength() - 1. With six digits, position 0 is box 1 and position 5 is
// box 6, which leaves boxes 0 and 7 unused.
int MainDialogController::PinBox(int position) const {
  // Pin6 uses the six middle boxes, Pin8 all eight.
  return mode_ == kMirrorViaPin6 ? ctl::IDC_PIN_BOXES[1 + position] : ctl::IDC_PIN_BOXES[position];
}

void MainDialogController::Initialize() {
  resumeAfterUnlock_ = false;
  g_exitOnClose.store(1);
  revCapable_ = false;
  // Loaded before the mode is read, because the mode decides which entry view is built below.
  LoadSettings();
  mode_ = g_settings.mirrorMode.load();
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_INITDIALOG\n");

  pinPos_ = 0;
  // Attached before the search starts, so that the first answer already has a dialog to be posted
  // to.
  if (d_.devices) d_.devices->Attach(d_.self, d_.listView, mode_);
  if (mode_ == kMirrorViaCast) {
    if (d_.devices) d_.devices->StartSearch();
    // If no receiver has answered by the first tick, OnTimer shows the no-device text and stops
    // the timer.
    d_.view->StartTimer(ctl::TIMER_LIST_AND_IDLE, ctl::kTimerPeriodMs);
  } else {
    if (mode_ == kMirrorViaPin6 && d_.makeQueryClient) {
      query_ = d_.makeQueryClient(d_.self);
      if (query_) query_->Start(g_settings.QueryServerIp(), g_settings.queryServerPort.load());
    }
    d_.view->ShowControl(ctl::IDC_PADLOCK, true);
    d_.view->SetControlText(ctl::IDC_PROMPT, LoadUiString(ids::IDS_INPUT_PINCODE) + "\n");
    d_.view->ShowControl(ctl::IDC_PROMPT, true);
    ResetPinBoxes();
    for (int i = 0; i < PinLength(); ++i) d_.view->ShowControl(PinBox(i), true);
  }
  d_.view->ShowDialog();

  if (d_.makeSession) session_ = d_.makeSession(d_.self, g_settings.pingTimeoutSeconds.load());
  // Both buttons stay disabled until a row is selected or the session reports a connection.
  d_.view->EnableControl(ctl::IDC_BT_CONNECT, false);
  d_.view->EnableControl(ctl::IDC_BT_MIRROR, false);

  const VersionNumbers v = d_.ownVersion;
  // The traced words pack two numbers each: version 2.5 gives (2 << 16) | 5 = 131077.
  TraceF("verMS=%d,verLS=%d,major=%d,minor=%d,build=%d,revision=%d\n",
         static_cast<int>((v.major << 16) | v.minor), static_cast<int>(v.build << 16), v.major, v.minor,
         v.build, 0);
  TraceF("castora ver:%d,%d,%d\n", v.major, v.minor, v.build);
  if (session_) {
    session_->SetRequiredVersion(v);
    session_->ReadMacAddress();
  }
  // Bound after the session is created, since the dialogs keep its raw pointer; ShutdownSequence
  // unbinds them before the session goes.
  InputDialogs::Instance().Bind({d_.view, session_.get(), d_.devices, d_.hooks});
}

void MainDialogController::OnMessage(uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case WM_EVENT_DEVLISTDLG: OnDeviceListEvent(wparam); break;
    case WM_EVENT_AVDATASENDER: OnSessionEvent(wparam); break;
    case WM_EVENT_NSRV: OnQueryEvent(wparam); break;
    case WM_EVENT_REVPLAYER: OnPlayerEvent(wparam); break;
    case WM_EVENT_WTSSESSION: OnDesktopSession(wparam); break;
    // The command id is the low 16 bits of the parameter; the high part can carry a notification
    // code. 0x000103E9 gives 0x03E9, id 1001.
    case kWmCommand: OnCommand(static_cast<int>(wparam & 0xFFFF)); break;
    case WM_CLOSE_MESSAGE: Close(); break;
    default: break;
  }
}

// ---- PIN entry ----

void MainDialogController::ResetPinBoxes() {
  for (int i = 0; i < PinLength(); ++i) d_.view->SetControlText(PinBox(i), kEmptyBox);
}

void MainDialogController::HideAllPinBoxes() {
  for (int id : ctl::IDC_PIN_BOXES) d_.view->ShowControl(id, false);
}

// The session is gone: the connection controls go and the PIN boxes come back.
void MainDialogController::ReturnToPinEntry() {
  for (int id : {ctl::IDC_STATUS, ctl::IDC_BT_MIRROR, ctl::IDC_BT_CONNECT, ctl::IDC_BT_REVMIRROR})
    d_.view->ShowControl(id, false);
  ShowPinPanel(true);
}

void MainDialogController::ShowPinPanel(bool show) {
  d_.view->ShowControl(ctl::IDC_PROMPT, show);
  if (!show) {
    // Hides all eight boxes, whichever PIN length is in use.
    HideAllPinBoxes();
    return;
  }
  for (int i = 0; i < PinLength(); ++i) d_.view->ShowControl(PinBox(i), true);
}

void MainDialogController::OnChar(uint32_t ch) {
  if (!PinMode()) return;
  if (ch == kBackspace) {
    // After three digits pinPos_ is 3; backspace makes it 2 and blanks that box. At 0 it just
    // blanks the first box again. The old digit stays in pin_, but a PIN is complete only after
    // its position has been typed again.
    if (pinPos_ > 0) --pinPos_;
    d_.view->SetControlText(PinBox(pinPos_), kEmptyBox);
    return;
  }
  if (ch < '0' || ch > '9') return;
  const int length = PinLength();
  // Until the reset below, a full PIN leaves pinPos_ equal to the length. Should a digit be
  // handled in that time, it replaces the last one and does not index past the boxes.
  if (pinPos_ >= length) pinPos_ = length - 1;
  pin_[pinPos_] = static_cast<char>(ch);
  d_.view->SetControlText(PinBox(pinPos_), std::string(1, static_cast<char>(ch)));
  ++pinPos_;
  if (pinPos_ < length) return;

  const std::string pin(pin_.data(), length);
  TraceWrite("enter pin:\n");  // the PIN itself stays out of the trace
  if (mode_ == kMirrorViaPin6) {
    // The timer limits the wait for the server's answer: when it fires, OnTimer posts the timeout
    // event. It is not started if the request was refused.
    if (query_ && query_->RequestByPin(pin)) d_.view->StartTimer(ctl::TIMER_LIST_AND_IDLE, ctl::kTimerPeriodMs);
    ResetPinBoxes();
    pinPos_ = 0;
    return;
  }
  // Posted, not called, so OnPin8Typed may run after this method has returned. It reads pin_,
  // which therefore has to stay intact: ResetPinBoxes changes the shown texts but not the digits.
  // The pause comes before the reset so that the last digit can be seen.
  d_.self->Post(WM_EVENT_NSRV, WM_EV_NSRV_PIN8, 0);
  d_.view->PauseUi(kPin8PauseMs);
  ResetPinBoxes();
  pinPos_ = 0;
}

void MainDialogController::OnPin8Typed() {
  const std::string local = d_.thisPcAddress();
  TraceF("local ip:%s\n", local.c_str());
  uint8_t a = 0, b = 0;
  AddressLeadingNumbers(local, &a, &b);
  TraceF("ip_a:%d,ip_b:%d\n", a, b);
  // The PIN is combined with this computer's own address to get the receiver's. The two leading
  // numbers read above serve the trace alone.
  const std::string target = Pin8TargetAddress(local, std::string(pin_.data(), 8));
  TraceF("dst ip:%s\n", target.c_str());
  // An answer from that address makes the device list post WM_EV_NSRV_FINDIP, which continues in
  // StartConnection.
  if (d_.devices) d_.devices->SearchOneAddress(target);
}

// ---- connecting ----

void MainDialogController::StartConnection(Trigger trigger) {
  // Starts from the unconnected state and ignores other requests, so a repeated double-click or
  // automatic connect cannot start a second connection.
  if (!session_ || session_->DeviceStatus() != SharingStatus::kNotConnected) return;
  bool autoStart = true;
  std::string ip, name, password;
  uint8_t station = 0;
  PasswordMode passwordMode = PasswordMode::kAsk;
  switch (trigger) {
    case Trigger::ConnectButton:
    case Trigger::AutoConnect:
      // These two triggers connect and then wait for the mirror command; the others ask the
      // session to start sharing by itself.
      autoStart = false;
      [[fallthrough]];
    case Trigger::MirrorButton:
    case Trigger::ListDoubleClick: {
      const ReceiverRecord r = d_.devices ? d_.devices->CurrentRecord() : ReceiverRecord{};
      station = r.status;
      ip = r.IpText();
      name = r.NameText();
      // An '@' in the version text marks a receiver that can mirror back: "2.1@4" counts, "2.1"
      // does not. The PIN triggers leave the flag as it was.
      revCapable_ = r.VersionText().find('@') != std::string::npos;
      break;
    }
    case Trigger::Pin8Found: {
      const ReceiverRecord r = d_.devices ? d_.devices->CurrentRecord() : ReceiverRecord{};
      station = r.status;
      ip = r.IpText();
      name = r.NameText();
      passwordMode = PasswordMode::kPin8;
      break;
    }
    case Trigger::Pin6Found:
      // The query server supplies no station number, so it is derived from this computer's
      // address. The typed PIN serves as the password, which saves asking for one.
      station = StationIdFromAddress(d_.thisPcAddress());
      ip = query_ ? query_->FoundIp() : std::string();
      name = query_ ? query_->FoundName() : std::string();
      password = query_ ? query_->LastPin() : std::string();
      passwordMode = PasswordMode::kPin6;
      break;
  }
  // Set before Start, so that the session has both options when it begins to connect.
  session_->SetAutoStart(autoStart);
  session_->SetSendCursor(g_settings.lowLatencyMouse.load() != 0);
  session_->Start(station, ip, name, passwordMode, password);
}

void MainDialogController::UnbindQueues() {
  if (!session_) return;
  session_->SetAVStreamPointer(nullptr, nullptr, 0, 0);
  CASTORA_TRACE_IF(g_trace.avDataSender, "SetAVStreamPointer:w:%d,h:%d\n", session_->StreamWidth(),
                   session_->StreamHeight());
}

// Every path that ends a mirroring run comes here, so that the order is always the
// same: the run's threads stop, its queues are unbound from the session (which waits
// until its sending step has let go of them), the session ends when asked, and only
// then are the queues released.
void MainDialogController::EndRun(SessionEnd sessionEnd) {
  // Read once, because stopping the run may change the answer and the steps below must agree with
  // each other.
  const bool transmitting = d_.run && d_.run->Transmitting();
  if (transmitting) d_.run->Stop();
  // A full stop unbinds even when no run is active. With Keep and no run, the whole method does
  // nothing.
  if (transmitting || sessionEnd == SessionEnd::Stop) UnbindQueues();
  if (sessionEnd == SessionEnd::Stop && session_) session_->StopMirror();
  if (transmitting) d_.run->ReleaseQueues();
}

void MainDialogController::StartTransmitting(bool syncAndMinimise) {
  if (!d_.run || !session_) return;
  // The queues are fetched after Initialize, which sets up the run they belong to. Frame rate,
  // bitrate and resolution come from the session, so a restart picks up changed values.
  const RunScreenSize size = d_.run->Initialize(g_settings.transmitAudio.load() != 0, session_->FrameRate(),
                                                session_->Bitrate(), session_->ResolutionCode());
  session_->SetAVStreamPointer(d_.run->Mp3Queue(), d_.run->NalQueue(), size.width, size.height);
  if (!syncAndMinimise) return;
  session_->RequestSyncScreenWH(0, 0);
  d_.view->Minimise();
}

void MainDialogController::Disconnect() {
  EndRun(SessionEnd::Stop);
  d_.view->FocusList();
}

// ---- commands ----

void MainDialogController::OnCommand(int id) {
  switch (id) {
    case ctl::IDC_BT_CONNECT:
      CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc IDC_BT_CONNECT\n");
      if (!session_) return;
      // One button serves both ways: in any state other than unconnected it disconnects.
      if (session_->DeviceStatus() == SharingStatus::kNotConnected) StartConnection(Trigger::ConnectButton);
      else Disconnect();
      return;
    case ctl::IDC_BT_MIRROR:
      CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc IDC_BT_MIRROR\n");
      if (!session_) return;
      if (session_->DeviceStatus() == SharingStatus::kNotConnected) StartConnection(Trigger::MirrorButton);
      else session_->SetUiSharingCommand(SharingCommand::kToggle);
      return;
    case ctl::IDC_BT_REVMIRROR:
      TraceWrite("IDC_BT_REVMIRROR\n");
      if (session_) session_->RequestRevMirror();
      return;
    case ctl::IDC_BT_MENU:
      TraceWrite("Menu Click\n");
      d_.view->ShowSettingMenu();
      return;
    case ctl::IDC_BT_MIN:
      d_.view->Minimise();
      return;
    case ctl::IDC_BT_CLOSE:
      d_.view->DestroyDialog();
      return;
    default:
      break;
  }
  // Ids outside the menu's range, and gaps within it, end here, so the hooks see only real menu
  // entries.
  if (id < menu_cmd::kFirst || id > menu_cmd::kLast || menu_cmd::IsUnused(id)) return;
  if (id == menu_cmd::kManage) {
    const ReceiverRecord r = d_.devices ? d_.devices->CurrentRecord() : ReceiverRecord{};
    uint32_t parsed = 0;
    // The manager dialog needs a receiver to manage; a current record without a valid address is
    // refused before the password is asked for.
    if (!net::ParseIPv4(r.IpText(), &parsed)) {
      d_.view->MessageBox(LoadUiString(ids::IDS_INVALID_IP), "ERROR");
      return;
    }
    InputDialogs::Instance().Open(InputDialogKind::ManagerPassword);
    return;
  }
  if (id == menu_cmd::kSearchIp) {
    InputDialogs::Instance().Open(InputDialogKind::SearchIp);
    return;
  }
  if (d_.hooks && d_.access) d_.hooks->OnSettingMenuEvent(*d_.access, id);
}

void MainDialogController::OnListNotify(int code) {
  if (d_.devices) d_.devices->OnListNotify(code);
}

// ---- device list events ----

void MainDialogController::OnDeviceListEvent(uintptr_t event) {
  switch (event) {
    case WM_EV_DL_CONNECT: StartConnection(Trigger::ListDoubleClick); break;
    // Posted by FindAutoConnectAddress after it has made the receiver current, so StartConnection
    // reads the right record.
    case WM_EV_DL_AUTOCNT: StartConnection(Trigger::AutoConnect); break;
    case WM_EV_DL_SELECT:
      d_.view->SetControlText(ctl::IDC_BT_MIRROR, LoadUiString(ids::IDS_MIRROR));
      d_.view->SetControlText(ctl::IDC_BT_CONNECT, LoadUiString(ids::IDS_CONNECT));
      for (int id : {ctl::IDC_BT_MIRROR, ctl::IDC_BT_CONNECT}) {
        d_.view->ShowControl(id, true);
        d_.view->EnableControl(id, true);
      }
      break;
    case WM_EV_DL_MENU: d_.view->ShowListMenu(); break;
    case WM_EV_DL_UPDATE:
      // A receiver has been added, so the no-device text gives way to the list. The timer is
      // started again because OnTimer stops it when the list is empty.
      d_.view->ShowControl(ctl::IDC_STATUS, false);
      d_.view->ShowControl(ctl::IDC_LIST, true);
      d_.view->StartTimer(ctl::TIMER_LIST_AND_IDLE, ctl::kTimerPeriodMs);
      break;
    default: break;
  }
}

// ---- session events ----

void MainDialogController::SetStatus(const std::string& text) {
  d_.view->SetControlText(ctl::IDC_STATUS, text);
  d_.view->ShowControl(ctl::IDC_STATUS, true);
}

void MainDialogController::SetStatusWithName(int textId) {
  SetStatus(Format("%s %s\n", session_ ? session_->TargetName() : std::string(), LoadUiString(textId)));
}

void MainDialogController::HideEntryView() {
  if (mode_ == kMirrorViaCast) {
    d_.view->EnableControl(ctl::IDC_LIST, false);
    d_.view->ShowControl(ctl::IDC_LIST, false);
    // No search is needed while a session is up; the disconnect and timeout handlers start it
    // again.
    if (d_.devices) d_.devices->StopSearch();
  } else {
    ShowPinPanel(false);
  }
}

void MainDialogController::OnSessionSharing() {
  if (!g_trace.ignoreVersion.load()) {
    const VersionNumbers own = session_->RequiredVersion();
    const VersionNumbers rx = session_->ReceiverVersion();
    // Major and minor decide, the build does not. Own 3.2 against receiver 3.1 is refused; 3.2.9
    // against 3.2.1 and 3.9 against 4.0 pass.
    if (own.major > rx.major || (own.major == rx.major && own.minor > rx.minor)) {
      char text[512];
      std::snprintf(text, sizeof text, "%s,Ver:%d.%d.%d,%s\n", LoadUiString(ids::IDS_VERSION_LOWER).c_str(),
                    rx.major, rx.minor, rx.build, LoadUiString(ids::IDS_PLEASE_UPGRADE).c_str());
      d_.view->MessageBox(text, "Warning");
      // Sharing is called off before a run is started, and the connection itself is kept.
      session_->SetUiSharingCommand(SharingCommand::kStop);
      return;
    }
  }
  HideEntryView();
  d_.view->SetControlText(ctl::IDC_BT_MIRROR, LoadUiString(ids::IDS_DISMIRROR));
  d_.view->SetControlText(ctl::IDC_BT_CONNECT, LoadUiString(ids::IDS_DISCONNECT));
  for (int id : {ctl::IDC_BT_MIRROR, ctl::IDC_BT_CONNECT}) {
    d_.view->EnableControl(id, true);
    d_.view->ShowControl(id, true);
  }
  d_.view->ShowControl(ctl::IDC_BT_REVMIRROR, false);
  SetStatusWithName(ids::IDS_IS_MIRRORING);
  // Ends a run left from earlier sharing, so that its queues are released before Initialize sets
  // up new ones.
  EndRun(SessionEnd::Keep);
  StartTransmitting(true);
}

void MainDialogController::OnSessionEvent(uintptr_t event) {
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_EVENT_AVDATASENDER:%d\n", static_cast<int>(event));
  if (!session_) return;
  switch (event) {
    case WM_EV_AVS_CONT:
      TraceWrite("WM_EV_AVS_CONT\n");
      HideEntryView();
      d_.view->SetControlText(ctl::IDC_BT_CONNECT, LoadUiString(ids::IDS_DISCONNECT));
      d_.view->SetControlText(ctl::IDC_BT_MIRROR, LoadUiString(ids::IDS_MIRROR));
      if (revCapable_) d_.view->SetControlText(ctl::IDC_BT_REVMIRROR, LoadUiString(ids::IDS_REV_MIRROR));
      for (int id : {ctl::IDC_BT_CONNECT, ctl::IDC_BT_MIRROR}) {
        d_.view->EnableControl(id, true);
        d_.view->ShowControl(id, true);
      }
      if (revCapable_) {
        d_.view->EnableControl(ctl::IDC_BT_REVMIRROR, true);
        d_.view->ShowControl(ctl::IDC_BT_REVMIRROR, true);
      }
      SetStatusWithName(ids::IDS_HAD_CONNECTED);
      // Automatic reverse mirroring needs a capable receiver and both settings switched on.
      if (revCapable_ && g_autorevm.Enable.load() && g_autorevm.OnOff.load()) {
        TraceWrite("auto reservie mirror\n");
        session_->RequestRevMirror();
      }
      d_.view->Restore();
      break;
    case WM_EV_AVS_SHAR:
      OnSessionSharing();
      break;
    case WM_EV_AVS_STOP:
      TraceWrite("WM_EV_AVS_STOP\n");
      d_.view->SetControlText(ctl::IDC_BT_MIRROR, LoadUiString(ids::IDS_MIRROR));
      d_.view->SetControlText(ctl::IDC_BT_CONNECT, LoadUiString(ids::IDS_DISCONNECT));
      if (revCapable_) {
        d_.view->SetControlText(ctl::IDC_BT_REVMIRROR, LoadUiString(ids::IDS_REV_MIRROR));
        d_.view->ShowControl(ctl::IDC_BT_REVMIRROR, true);
      }
      SetStatusWithName(ids::IDS_HAD_CONNECTED);
      // Only the run ends; the session stays connected, so mirroring can start again without a new
      // connection.
      EndRun(SessionEnd::Keep);
      d_.view->Restore();
      break;
    case WM_EV_AVS_RESC:
      TraceWrite("WM_EV_AVS_RESC\n");
      // The run is rebuilt with the session's new resolution and rates, and sharing resumes only
      // once the new queues are bound. The window is neither minimised nor restored.
      EndRun(SessionEnd::Keep);
      StartTransmitting(false);
      session_->SetUiSharingCommand(SharingCommand::kStart);
      break;
    case WM_EV_AVS_PSW:
      // The typed password goes from InputDialogs::Submit to the session's CheckPassword.
      InputDialogs::Instance().Open(InputDialogKind::DevicePassword);
      break;
    case WM_EV_AVS_AU_F:
      CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_EV_AVS_AU_F\n");
      // The session is stopped before the message box, so it does not linger while the user reads.
      EndRun(SessionEnd::Stop);
      d_.view->MessageBox(LoadUiString(ids::IDS_PASSWORD_INCORRECT), "Failed");
      break;
    case WM_EV_AVS_TOUT:
      // The session is still ending its threads when this arrives.
      EndRun(SessionEnd::Stop);
      if (PinMode()) {
        ReturnToPinEntry();
      } else {
        d_.view->SetControlText(ctl::IDC_BT_MIRROR, LoadUiString(ids::IDS_MIRROR));
        d_.view->SetControlText(ctl::IDC_BT_CONNECT, LoadUiString(ids::IDS_CONNECT));
        d_.view->ShowControl(ctl::IDC_BT_REVMIRROR, false);
        if (d_.devices) {
          // The old rows may name receivers that no longer answer, so the list is filled afresh.
          d_.devices->Clear();
          d_.devices->StopSearch();  // a failed connect leaves the search running
          d_.devices->StartSearch();
        }
      }
      d_.view->MessageBox(LoadUiString(ids::IDS_CONNECT_TIMEOUT), "Failed");
      d_.view->Restore();
      break;
    case WM_EV_AVS_REVM: {
      CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_EV_AVS_REVM\n");
      // The service is started first because it provides the queue; without one the session is not
      // asked for the reverse stream.
      DataPacketQueue* queue = d_.reverse ? d_.reverse->Start(session_.get()) : nullptr;
      if (queue) session_->StartRevMirror(queue);
      d_.view->ShowControl(ctl::IDC_BT_MIRROR, false);
      d_.view->ShowControl(ctl::IDC_BT_REVMIRROR, false);
      SetStatusWithName(ids::IDS_IS_REV_MIRRORING);
      break;
    }
    case WM_EV_AVS_DISC:
      TraceWrite("WM_EV_AVS_DISC\n");
      session_->SendRequest(kGroupControl, kCodeDisconnectA);
      session_->SendRequest(kGroupControl, kCodeDisconnectB);
      // Stopped with the session still alive, as the service uses it as its touch channel.
      if (d_.reverse) d_.reverse->Stop(session_.get());
      // A session that ended by itself must not leave the run capturing.
      EndRun(SessionEnd::Keep);
      if (PinMode()) {
        ReturnToPinEntry();
      } else {
        d_.view->ShowControl(ctl::IDC_STATUS, false);
        d_.view->ShowControl(ctl::IDC_BT_REVMIRROR, false);
        // Undoes HideEntryView: the list is enabled and shown again, and the search it stopped is
        // restarted.
        d_.view->EnableControl(ctl::IDC_LIST, true);
        d_.view->ShowControl(ctl::IDC_LIST, true);
        d_.view->SetControlText(ctl::IDC_BT_MIRROR, LoadUiString(ids::IDS_MIRROR));
        d_.view->SetControlText(ctl::IDC_BT_CONNECT, LoadUiString(ids::IDS_CONNECT));
        d_.view->ShowControl(ctl::IDC_BT_MIRROR, true);
        if (d_.devices) d_.devices->StartSearch();
      }
      d_.view->Restore();
      break;
    case WM_EV_AVS_IDR:
      if (d_.run) d_.run->RequestKeyFrame();
      break;
    default:
      break;
  }
}

// ---- query-server events ----

void MainDialogController::OnQueryEvent(uintptr_t event) {
  switch (event) {
    case WM_EV_NSRV_FOUND:
      if (!query_) return;
      d_.view->StopTimer(ctl::TIMER_LIST_AND_IDLE);
      // StartConnection reads the address, name and PIN after this, so the client has to keep its
      // results past Stop. The timer is stopped first, or it would later report a timeout for a
      // request already answered.
      query_->Stop();
      d_.view->ShowControl(ctl::IDC_PROMPT, false);
      HideAllPinBoxes();
      StartConnection(Trigger::Pin6Found);
      return;
    case WM_EV_NSRV_TOUT:
    case WM_EV_NSRV_FAIL: {
      if (!query_) return;
      char text[512];
      std::snprintf(text, sizeof text, "%s:%d %s\n", g_settings.QueryServerIp().c_str(),
                    g_settings.queryServerPort.load(),
                    LoadUiString(event == WM_EV_NSRV_TOUT ? ids::IDS_TIMEOUT_CONNECTING : ids::IDS_FAIL_TO_CONNECT)
                        .c_str());
      SetStatus(text);
      // Takes the message away after one period; OnTimer then stops this timer.
      d_.view->StartTimer(ctl::TIMER_HIDE_STATUS, ctl::kTimerPeriodMs);
      return;
    }
    case WM_EV_NSRV_BADPIN:
      if (!query_) return;
      d_.view->StopTimer(ctl::TIMER_LIST_AND_IDLE);
      query_->Stop();
      SetStatus(LoadUiString(ids::IDS_INVALID_PINCODE) + "\n");
      d_.view->StartTimer(ctl::TIMER_HIDE_STATUS, ctl::kTimerPeriodMs);
      return;
    case WM_EV_NSRV_PIN8:
      OnPin8Typed();
      return;
    case WM_EV_NSRV_FINDIP:
      TraceWrite("WM_EV_NSRV_FINDIP\n");
      StartConnection(Trigger::Pin8Found);
      return;
    default:
      return;
  }
}

// ---- player and desktop session ----

void MainDialogController::OnPlayerEvent(uintptr_t event) {
  if (event == 0) {
    d_.view->HideDialog();
    // While the player hides the dialog, neither the no-device check nor the idle check should
    // run; event 1 starts them again.
    d_.view->StopTimer(ctl::TIMER_LIST_AND_IDLE);
    TraceWrite("kill timer1\n");
  } else if (event == 1) {
    d_.view->ShowDialog();
    d_.view->StartTimer(ctl::TIMER_LIST_AND_IDLE, ctl::kTimerPeriodMs);
    TraceWrite("set timer1\n");
  }
}

void MainDialogController::OnDesktopSession(uintptr_t event) {
  if (!session_) return;
  if (event == EventCode(DesktopSessionEvent::kLocked)) {
    if (session_->DeviceStatus() == SharingStatus::kSharing) {
      // Remembered only if sharing was active, so unlocking does not start mirroring that the user
      // had not begun.
      resumeAfterUnlock_ = true;
      session_->SetHeartbeatEnabled(false);
      // Takes the same path as a click on the connect button, which disconnects a sharing session.
      d_.self->Post(kWmCommand, ctl::IDC_BT_CONNECT, 0);
    }
  } else if (event == EventCode(DesktopSessionEvent::kUnlocked)) {
    // Switched back on at each unlock, even if nothing is to be resumed.
    session_->SetHeartbeatEnabled(true);
    if (session_->DeviceStatus() != SharingStatus::kSharing && resumeAfterUnlock_)
      d_.self->Post(kWmCommand, ctl::IDC_BT_MIRROR, 0);
    // Cleared whether or not it was used, so one lock leads to at most one resume.
    resumeAfterUnlock_ = false;
  }
}

// ---- timers ----

void MainDialogController::IdleCheck() {
  const SharingStatus status = session_ ? session_->DeviceStatus() : SharingStatus::kNotConnected;
  const std::string target = IpFieldText(g_autorevm.TargetIP);
  TraceWrite("CheckAutoRevMirror\n");
  TraceF("OnOff(%d),working(%d),mirroring(%d),%s\n", g_autorevm.OnOff.load(), status != SharingStatus::kNotConnected ? 1 : 0,
         status == SharingStatus::kSharing ? 1 : 0, target.c_str());
  const CursorPoint now = d_.view->CursorPos();
  if (now.x == idlePrevious_.x || now.y == idlePrevious_.y) {
    if (status == SharingStatus::kNotConnected) {
      // If the target is listed, the device list posts WM_EV_DL_AUTOCNT and the connection follows
      // through StartConnection; otherwise nothing happens until a later tick.
      if (d_.devices) d_.devices->FindAutoConnectAddress(target);
    } else if ((status == SharingStatus::kConnected || status == SharingStatus::kConnectOk) && g_autorevm.OnOff.load() && session_) {
      session_->RequestRevMirror();
    }
  }
  idlePrevious_ = now;
}

void MainDialogController::OnTimer(int id) {
  if (id == ctl::TIMER_LIST_AND_IDLE) {
    // This timer has two jobs. With a PIN it is the one-shot limit on the server's answer; with
    // the list it repeats, checking for an empty list and then for idleness.
    if (PinMode()) {
      d_.self->Post(WM_EVENT_NSRV, WM_EV_NSRV_TOUT, 0);
      d_.view->StopTimer(ctl::TIMER_LIST_AND_IDLE);
      return;
    }
    if (!d_.devices || d_.devices->Rows().empty()) {
      d_.view->SetControlText(ctl::IDC_STATUS, LoadUiString(ids::IDS_NO_DEVICE));
      d_.view->ShowControl(ctl::IDC_STATUS, true);
      // Stopped until the next found receiver, whose update event starts it again.
      d_.view->StopTimer(ctl::TIMER_LIST_AND_IDLE);
      return;
    }
    if (g_autorevm.Enable.load()) IdleCheck();
    return;
  }
  if (id == ctl::TIMER_HIDE_STATUS) {
    if (PinMode()) d_.view->ShowControl(ctl::IDC_STATUS, false);
    d_.view->StopTimer(ctl::TIMER_HIDE_STATUS);
  }
}

// ---- closing ----

void MainDialogController::ShutdownSequence() {
  if (closed_) return;
  // Set before any work, so the destructor's call after Close does nothing, and neither does a
  // nested one.
  closed_ = true;
  // The input dialogs hold raw pointers to the session and the view, so they must let go first.
  InputDialogs::Instance().Unbind();
  if (d_.devices) {
    d_.devices->StopSearch();
    // Comes before Detach, because clearing tells the list view, which Detach forgets.
    d_.devices->Clear();
    d_.devices->Detach();
  }
  // The run and the session are stopped while both objects exist; the session is destroyed further
  // down, after the reverse service has been stopped with it.
  EndRun(SessionEnd::Stop);
  if (d_.reverse && session_) d_.reverse->Stop(session_.get());
  session_.reset();
  if (query_) {
    query_->Stop();
    query_.reset();
  }
}

void MainDialogController::Close() {
  CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "MainDlgWndProc WM_CLOSE\n");
  // Everything is shut down before the window goes, while the view can still be used.
  ShutdownSequence();
  d_.view->DestroyDialog();
}

}  // namespace castora
