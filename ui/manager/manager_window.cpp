/*
 * Runs the manager window's session with a receiver, from login to switching the selected device.
 * Init starts the client and a login timer; the reader event then sends the password digest, and
 * the login event stops the timer and requests the receiver's details. When those arrive, the
 * controls are filled and the window is shown. If the timer fires first, the user gets a warning
 * and the window is destroyed.
 */
#include "ui/manager/manager_window.h"

#include "discovery/md5_digest.h"
#include "platform/trace.h"
#include "shell/process_state.h"
#include "ui/core/string_table.h"

namespace castora {

using namespace manager_dlg;

// The numbers do not follow the picture count: 2 gives the four-picture text, 4 the two-picture
// text.
std::string DisplayModeText(int mode) {
  switch (mode) {
    case 1: return "单画面模式";
    case 2: return "四画面模式";
    case 4: return "双画面模式";
    case 3: return "画外画模式";
    default: return "未知模式";
  }
}

std::string ManagerPasswordDigest(const std::string& passwordUtf8) { return Md5HexDigest(passwordUtf8); }

// The shared string table takes precedence; the built-in texts serve only when it returns nothing,
// and any other unknown id yields an empty string.
std::string ManagerUiString(int id) {
  std::string text = LoadUiString(id);
  if (!text.empty()) return text;
  // Numbers the shared table may not carry yet.
  const bool chinese = CurrentUiLanguage() == UiLanguage::SimplifiedChinese;
  if (id == IDS_DEV_STATUS) return chinese ? "设备状态" : "DEV STATUS";
  if (id == IDS_LOGIN_FAILED) return chinese ? "找不到服务器或密码错误！" : "Can't Find Server or Password error!";
  return text;
}

ManagerWindowController::ManagerWindowController(DialogView& view, ManagerWindowShell& shell,
                                                 ManagerClientPort& client)
    : view_(view), shell_(shell), client_(client) {}

void ManagerWindowController::Init(const std::string& passwordUtf8, const std::string& address) {
  address_ = address;
  shell_.SetTitle("Manager Client:" + address);
  client_.Start(address);
  view_.StartTimer(kLoginTimerId, kLoginTimeoutMs);
  // digest_ must be set before WM_EV_MGR_READER is handled, since that event sends it.
  digest_ = ManagerPasswordDigest(passwordUtf8);  // the password itself is not kept
}

void ManagerWindowController::OnManagerEvent(uintptr_t event, intptr_t status) {
  switch (event) {
    case WM_EV_MGR_READER:
      client_.requestAuthorze(kLoginType, "", digest_);
      break;
    case WM_EV_MGR_LOGIN:
      // If left running, the timer would report a failed login and close a window that had logged
      // in.
      view_.StopTimer(kLoginTimerId);
      client_.requestOrvaneInfo();
      client_.requestSystemInfo();
      break;
    case WM_EV_MGR_INFO:
      OnHostInformation();
      break;
    case WM_EV_MGR_DBCLICK:
      SwitchSelectedDevice();
      break;
    case WM_EV_SRV_SEL:
      OnDeviceSelected(status);
      break;
    default:  // 2 (versions arrived) and anything else
      break;
  }
}

void ManagerWindowController::OnHostInformation() {
  SetTextIfChanged(view_, IDC_RECEIVER_NAME, client_.GetServerName());
  SetTextIfChanged(view_, IDC_DISPLAY_MODE, DisplayModeText(client_.GetDisplayMode()));
  view_.SetChecked(IDC_LOCK, client_.GetLockState() != 0);
  // The controller shows the window only here, after the fields are filled, and does so again on
  // each later information event.
  view_.Show();
}

// Status 1 offers mirroring and 2 offers ending it. Any other value, such as 0, clears the address
// and disables the button, so it cannot act on an invalid selection.
void ManagerWindowController::OnDeviceSelected(intptr_t status) {
  TraceWrite("WM_EV_SRV_SEL\n");
  if (status == 1 || status == 2) {
    view_.SetText(IDC_SWITCH, LoadUiString(status == 1 ? ids::IDS_MIRROR : ids::IDS_DISMIRROR));
    view_.SetText(IDC_SELECTED_IP, client_.GetSelected().IpText());
    view_.Enable(IDC_SWITCH, true);
  } else {
    view_.SetText(IDC_SWITCH, LoadUiString(ids::IDS_INVALID));
    view_.SetText(IDC_SELECTED_IP, "");
    view_.Enable(IDC_SWITCH, false);
  }
}

void ManagerWindowController::SwitchSelectedDevice() {
  // The address comes from the client's current selection and not from the text on screen; the
  // button and the double-click event both end up here.
  client_.requestSwitchDeviceState(client_.GetSelected().IpText());
}

void ManagerWindowController::OnTimer(int timerId) {
  if (timerId != kLoginTimerId) return;
  // Timers repeat, so this one is stopped before the warning; otherwise it could fire again while
  // the message is open and stack up warnings.
  view_.StopTimer(kLoginTimerId);
  shell_.ShowWarning(ManagerUiString(IDS_LOGIN_FAILED), "Warning");
  view_.Destroy();
}

void ManagerWindowController::OnCommand(int command) {
  switch (command) {
    case IDOK:
    case IDCANCEL:
      view_.Destroy();
      break;
    case IDC_SWITCH:
      SwitchSelectedDevice();
      break;
    case IDC_VERSION:
      shell_.OpenVersionInformation();
      break;
    default:
      break;
  }
}

void ManagerWindowController::OnListNotify(int code) { client_.OnListNotify(code); }

void ManagerWindowController::OnDestroy() {
  // The window may close before login has finished, with the timer still running.
  view_.StopTimer(kLoginTimerId);
  client_.Stop();
}

}  // namespace castora
