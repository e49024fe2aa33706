#pragma once
// The "About us" dialog (template 139): Castora's and the receiver's versions, and the
// hidden way into the Debug and Info dialogs (a double click on the icon with keys held).
#include <string>

#include "ui/dialogs/dialog_view.h"

namespace castora {

namespace about_dlg {
constexpr int kTemplate = 139;
constexpr int IDC_ICON = 1002;
constexpr int IDC_CASTORA_VERSION = 1004;
constexpr int IDC_RECEIVER_VERSION = 1005;
constexpr const char* kNoReceiverVersion = "0.0.0";
}  // namespace about_dlg

struct ClickPoint {
  int x = 0, y = 0;
};
struct ClickArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// The left-hand modifier keys held during a double click (the right-hand ones never count).
struct LeftModifierKeys {
  bool control = false, shift = false, alt = false;
};

enum class AboutGesture { kNone, kOpenDebug, kOpenInfo };

// A double click at `click` (screen coordinates) with `keys` held: strictly inside the
// icon's rectangle, left Control+Shift+Alt open Debug, otherwise left Alt opens Info.
AboutGesture ClassifyAboutDoubleClick(ClickPoint click, ClickArea icon, LeftModifierKeys keys);

class AboutDialogController {
 public:
  explicit AboutDialogController(DialogView& view) : view_(view) {}
  // receiverVersionText: the session's text (UTF-8), "0.0.0" while nothing arrived.
  void OnInit(const std::string& receiverVersionText, int major, int minor, int build);
  void OnCommand(int command);  // IDOK or IDCANCEL: destroy
  void OnDestroy();

 private:
  DialogView& view_;
};

}  // namespace castora
