/*
 * Decides what the small input windows may do and where their text goes. Open marks a kind as open
 * and asks the view for the window, Submit routes the text to the hooks, the session or the device
 * list, and Closed makes the kind available again. The targets are raw pointers owned elsewhere,
 * so Unbind must run before they are destroyed; each is checked for null before use.
 */
#include "ui/core/input_dialogs.h"

#include "platform/trace.h"
#include "shell/process_state.h"
#include "shell/settings_store.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/core/pin_code.h"
#include "ui/core/session_port.h"
#include "ui/core/string_table.h"

namespace castora {

InputDialogs& InputDialogs::Instance() {
  static InputDialogs instance;
  return instance;
}

bool InputDialogs::Open(InputDialogKind kind) {
  if (open_[Index(kind)]) return false;
  // Marked before the view is called, so a nested request for the same kind is refused.
  open_[Index(kind)] = true;
  g_charForwarding.store(0);
  if (targets_.view) targets_.view->OpenInputDialog(kind);
  return true;
}

std::string InputDialogs::Prompt(InputDialogKind kind) const {
  switch (kind) {
    case InputDialogKind::ManagerPassword: return LoadUiString(ids::IDS_INPUT_MANAGER_PWD);
    case InputDialogKind::DevicePassword: return LoadUiString(ids::IDS_INPUT_DEVICE_PWD);
    case InputDialogKind::SearchIp: return LoadUiString(ids::IDS_INPUT_SEARCH_IP);
  }
  return {};
}

std::string InputDialogs::AddressText() const {
  return targets_.devices ? targets_.devices->CurrentRecord().IpText() : std::string();
}

std::string InputDialogs::InitialText(InputDialogKind kind) const {
  return kind == InputDialogKind::ManagerPassword ? DefaultManagerPassword() : std::string();
}

bool InputDialogs::Submit(InputDialogKind kind, const std::string& text) {
  switch (kind) {
    case InputDialogKind::ManagerPassword:
      // The address is read now, not when the window opened, so it is the receiver current at
      // submit time.
      if (targets_.hooks) targets_.hooks->InitManagerDlg(text, AddressText());
      break;
    case InputDialogKind::DevicePassword:
      if (!DevicePasswordAcceptable(text)) {
        if (targets_.view) targets_.view->MessageBox(LoadUiString(ids::IDS_PASSWORD_RULE), "Failed");
        // Keeps the window open so that the user can correct the password.
        return false;
      }
      if (targets_.session) targets_.session->CheckPassword(text);
      break;
    case InputDialogKind::SearchIp:
      TraceF("Input Ip:%s\n", text.c_str());
      // An invalid address is reported by SearchOneAddress itself; this dialog closes either way.
      if (targets_.devices) targets_.devices->SearchOneAddress(text);
      break;
  }
  return true;
}

void InputDialogs::Closed(InputDialogKind kind) {
  open_[Index(kind)] = false;
  g_charForwarding.store(1);
}

}  // namespace castora
