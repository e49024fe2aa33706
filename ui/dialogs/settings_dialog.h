#pragma once
// The "SETTINGS" dialog (template 144): query server, automatic connection and reverse
// mirroring, heartbeat time-out. Every field is stored as typed when the dialog is left,
// by Exit or by its close box (the port only when it is one: digits, 1-65535), and the
// main dialog is then rebuilt so that every value takes effect.
#include <functional>
#include <string>

#include "ui/dialogs/dialog_view.h"

namespace castora {

namespace settings_dlg {
constexpr int kTemplate = 144;
constexpr int IDC_QUERY_SERVER_IP = 1026;
constexpr int IDC_QUERY_SERVER_PORT = 1027;
constexpr int IDC_AUTO_ENABLE = 1029;
constexpr int IDC_CONNECTING_IP = 1031;
constexpr int IDC_REV_MIRROR_IP = 1032;
constexpr int IDC_TIMEOUT = 1033;
// Longest texts taken from the fields, in characters.
constexpr size_t kMaxAddressChars = 259;
constexpr size_t kMaxPortChars = 5;
constexpr size_t kMaxTimeoutChars = 3;
}  // namespace settings_dlg

// Digits only, 1 to 65535.
bool IsQueryServerPort(const std::string& text);

class SettingsDialogController {
 public:
  // requestRebuild: clears the exit-on-close flag and closes the main dialog, which the
  // shell then builds anew.
  SettingsDialogController(DialogView& view, std::function<void()> requestRebuild);

  void OnInit();
  void OnEnableClicked();       // check box 1029
  void OnCommand(int command);  // IDOK (Exit) or IDCANCEL (close box): store and destroy
  void OnDestroy();             // the window is going away

 private:
  void StoreFields();

  DialogView& view_;
  std::function<void()> requestRebuild_;
};

}  // namespace castora
