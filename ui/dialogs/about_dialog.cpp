/*
 * Fills the two version fields of the About dialog, closes it on command and decides which hidden
 * dialog a double click opens. The classification depends on its arguments alone, while the
 * controller works through its view. OnInit clears g_charForwarding and OnDestroy sets it again,
 * so the two must run as a pair.
 */
#include "ui/dialogs/about_dialog.h"

#include <cstdio>

#include "shell/process_state.h"
#include "ui/core/string_table.h"

namespace castora {

using namespace about_dlg;

AboutGesture ClassifyAboutDoubleClick(ClickPoint click, ClickArea icon, LeftModifierKeys keys) {
  const bool inside = icon.left < click.x && click.x < icon.right && icon.top < click.y && click.y < icon.bottom;
  // The three-key test comes first because left Alt alone also matches that combination; tested
  // later, Debug would never open.
  if (keys.control && keys.shift && keys.alt) return inside ? AboutGesture::kOpenDebug : AboutGesture::kNone;
  if (keys.alt) return inside ? AboutGesture::kOpenInfo : AboutGesture::kNone;
  return AboutGesture::kNone;
}

void AboutDialogController::OnInit(const std::string& receiverVersionText, int major, int minor, int build) {
  g_charForwarding = 0;
  SetTextIfChanged(view_, IDC_RECEIVER_VERSION,
                   receiverVersionText == kNoReceiverVersion ? LoadUiString(ids::IDS_INVALID) : receiverVersionText);
  char own[48];
  std::snprintf(own, sizeof own, "%d.%d.%d", major, minor, build);
  SetTextIfChanged(view_, IDC_CASTORA_VERSION, own);
}

void AboutDialogController::OnCommand(int command) {
  if (command == IDOK || command == IDCANCEL) view_.Destroy();
}

void AboutDialogController::OnDestroy() { g_charForwarding = 1; }

}  // namespace castora
