#pragma once
// The "Debug" dialog (template 137): ten check boxes bound live to the trace switches.
#include <atomic>
#include <span>

#include "ui/dialogs/dialog_view.h"

namespace castora {

struct DebugSwitchBox {
  int controlId;
  const char* label;
  const char* group;  // "WndProc", "Thread" or "API"
  std::atomic<int>* traceSwitch;
};

namespace debug_dlg {
constexpr int kTemplate = 137;
}

// The ten boxes in the template's order.
std::span<const DebugSwitchBox> DebugSwitchBoxes();

class DebugDialogController {
 public:
  explicit DebugDialogController(DialogView& view) : view_(view) {}
  void OnInit();
  void OnCheckClicked(int controlId);  // stores the box's new state into its switch
  void OnCommand(int command);         // IDOK or IDCANCEL: destroy
  void OnDestroy();

 private:
  DialogView& view_;
};

}  // namespace castora
