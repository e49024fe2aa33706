/*
 * Shows the values of g_settings in the dialog and writes the fields to the settings store when it
 * is left. OnCommand stores the fields and destroys the view, whose end brings OnDestroy and the
 * request to rebuild. The enable box is the exception, as a click changes g_settings at once.
 * g_charForwarding is 0 from OnInit until OnDestroy sets it back to 1.
 */
#include "ui/dialogs/settings_dialog.h"

#include <string>

#include "platform/trace.h"
#include "shell/utf8_cut.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "shell/settings_values.h"

namespace castora {

namespace k = settings_key;
using namespace settings_dlg;

bool IsQueryServerPort(const std::string& text) {
  constexpr long kLowestPort = 1;
  constexpr long kHighestPort = 65535;
  // The length limit also keeps the sum below from overflowing, as five digits reach 99999 at
  // most. "00080" passes as 80, while "0" and "70000" fail the range test.
  if (text.empty() || text.size() > kMaxPortChars) return false;
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= kLowestPort && value <= kHighestPort;
}

SettingsDialogController::SettingsDialogController(DialogView& view, std::function<void()> requestRebuild)
    : view_(view), requestRebuild_(std::move(requestRebuild)) {}

void SettingsDialogController::OnInit() {
  g_charForwarding = 0;
  const SettingsValues& s = g_settings;
  view_.SetText(IDC_QUERY_SERVER_IP, s.QueryServerIp());
  view_.SetText(IDC_QUERY_SERVER_PORT, std::to_string(s.queryServerPort.load()));
  view_.SetText(IDC_CONNECTING_IP, s.AutoCntingIpText());
  view_.SetText(IDC_REV_MIRROR_IP, s.AutoRevMirrorIpText());
  view_.SetChecked(IDC_AUTO_ENABLE, s.autoCntRevMEnable != 0);
  view_.SetText(IDC_TIMEOUT, std::to_string(s.pingTimeoutSeconds.load()));
}

void SettingsDialogController::OnEnableClicked() {
  // Changes the value in memory only; StoreFields writes it to the store.
  g_settings.autoCntRevMEnable = view_.IsChecked(IDC_AUTO_ENABLE) ? 1 : 0;
}

void SettingsDialogController::OnCommand(int command) {
  if (command != IDOK && command != IDCANCEL) return;
  // Must come before Destroy, which runs OnDestroy and so requests the rebuild that reads the
  // stored values.
  StoreFields();
  view_.Destroy();
}

void SettingsDialogController::StoreFields() {
  SettingsValues& s = g_settings;
  auto field = [this](int id, size_t maxChars) { return CutToChars(view_.Text(id), maxChars); };
  auto store = [](const char* key, const std::string& value) {
    WriteSettingText(key, value);
    TraceF("%s:%s\n", key, value.c_str());
  };

  store(k::kQueryServerIp, field(IDC_QUERY_SERVER_IP, kMaxAddressChars));
  // A port that is not 1-65535 in digits would be read back as 0 or garbage and every
  // PIN would then only say "fail to connect": the last good port stays.
  const std::string port = field(IDC_QUERY_SERVER_PORT, kMaxPortChars);
  if (IsQueryServerPort(port)) store(k::kQueryServerPort, port);
  else TraceF("QueryServerPort refused:%s\n", port.c_str());
  // Both values are read back from the store, so after a refused port the memory holds the earlier
  // stored one, or the default if there is none.
  s.SetQueryServerIp(ReadSettingText(k::kQueryServerIp, kDefaultQueryServerHost));
  s.queryServerPort = ReadSettingInt(k::kQueryServerPort, kDefaultQueryServerPort);

  store(k::kAutoCntingIp, field(IDC_CONNECTING_IP, kMaxAddressChars));
  store(k::kAutoRevMirrorIp, field(IDC_REV_MIRROR_IP, kMaxAddressChars));

  const int enable = view_.IsChecked(IDC_AUTO_ENABLE) ? 1 : 0;
  WriteSettingText(k::kAutoCntRevMEnable, std::to_string(enable) + "\n");
  TraceF("AutoEnable:%d\n", enable);

  const std::string timeout = field(IDC_TIMEOUT, kMaxTimeoutChars);
  TraceF("TimeOut:%s\n", timeout.c_str());
  WriteSettingText(k::kPingTimeout, timeout);

  // The addresses held in memory, from before this dialog's edits; the rebuild that
  // follows reads the new ones.
  g_autorevm.Enable = enable;
  const std::string revMirror = s.AutoRevMirrorIpText();
  SetIpField(g_autorevm.RevMirrorIP, revMirror);
  SetIpField(g_autorevm.TargetIP, revMirror);
  SetIpField(g_autorevm.CntingIP, s.AutoCntingIpText());
}

// Runs however the window ends, even when it is deleted without a command. With an empty callback
// no rebuild is requested.
void SettingsDialogController::OnDestroy() {
  g_charForwarding = 1;
  if (requestRebuild_) requestRebuild_();  // exit-on-close 0, WM_CLOSE to the main dialog
}

}  // namespace castora
