#pragma once
// The "Version Information" dialog (template 141): the five version texts the manager
// client read from a receiver.
#include <string>

#include "ui/dialogs/dialog_view.h"

namespace castora {

namespace version_dlg {
constexpr int kTemplate = 141;
constexpr int IDC_SYSTEM_VER = 1014;
constexpr int IDC_RECEIVER_VER = 1015;
constexpr int IDC_CONFIG_VER = 1016;
constexpr int IDC_MANAGER_VER = 1017;
constexpr int IDC_CHIPSET = 1018;
}  // namespace version_dlg

// UTF-8 texts: system, receiver, configuration, manager (administration), chipset (platform).
struct ReceiverVersions {
  std::string system, receiver, configuration, manager, chipset;
};

class VersionInfoDialogController {
 public:
  explicit VersionInfoDialogController(DialogView& view) : view_(view) {}
  void OnInit(const ReceiverVersions& versions);
  void OnCommand(int command);  // IDOK or IDCANCEL: destroy

 private:
  DialogView& view_;
};

}  // namespace castora
