/*
 * Writes the five version texts into their labels when the dialog opens and destroys the window on
 * OK or cancel.
 */
#include "ui/dialogs/version_info_dialog.h"

namespace castora {

using namespace version_dlg;

void VersionInfoDialogController::OnInit(const ReceiverVersions& v) {
  SetTextIfChanged(view_, IDC_SYSTEM_VER, v.system);
  SetTextIfChanged(view_, IDC_RECEIVER_VER, v.receiver);
  SetTextIfChanged(view_, IDC_CONFIG_VER, v.configuration);
  SetTextIfChanged(view_, IDC_MANAGER_VER, v.manager);
  SetTextIfChanged(view_, IDC_CHIPSET, v.chipset);
}

// Other command numbers leave the window open.
void VersionInfoDialogController::OnCommand(int command) {
  if (command == IDOK || command == IDCANCEL) view_.Destroy();
}

}  // namespace castora
