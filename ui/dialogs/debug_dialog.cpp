/*
 * Connects the Debug check boxes to process-wide trace switches through one table of control
 * numbers and atomic pointers. OnInit copies the switches into the boxes, and a click copies its
 * box back at once, so closing has nothing left to apply. g_charForwarding is 0 from OnInit until
 * OnDestroy.
 */
#include "ui/dialogs/debug_dialog.h"

#include <array>

#include "shell/process_state.h"

namespace castora {

std::span<const DebugSwitchBox> DebugSwitchBoxes() {
  // Static, because the returned span only points into the array.
  static const std::array<DebugSwitchBox, 10> boxes = {{
      {1004, "Main WndProc", "WndProc", &g_trace.mainWndProc},
      {1005, "MainDlg WndProc", "WndProc", &g_trace.mainDlgWndProc},
      {1006, "NetFinder", "WndProc", &g_trace.netFinder},
      {1007, "Thread SampleDestop", "Thread", &g_trace.sampleDesktop},
      {1008, "Thead Encode", "Thread", &g_trace.encode},
      {1010, "Cost of Video", "Thread", &g_trace.costOfVideo},
      {1011, "Cost of Audio", "Thread", &g_trace.costOfAudio},
      {1009, "AVDataSender", "API", &g_trace.avDataSender},
      {1021, "Command Handle", "API", &g_trace.commandHandle},
      {1012, "Ignore Version", "API", &g_trace.ignoreVersion},
  }};
  return boxes;
}

void DebugDialogController::OnInit() {
  g_charForwarding = 0;
  for (const DebugSwitchBox& box : DebugSwitchBoxes()) view_.SetChecked(box.controlId, box.traceSwitch->load() != 0);
}

void DebugDialogController::OnCheckClicked(int controlId) {
  for (const DebugSwitchBox& box : DebugSwitchBoxes()) {
    // Reads the state back from the view, so the box must already have toggled when this is
    // called.
    if (box.controlId == controlId) box.traceSwitch->store(view_.IsChecked(controlId) ? 1 : 0);
  }
}

void DebugDialogController::OnCommand(int command) {
  if (command == IDOK || command == IDCANCEL) view_.Destroy();
}

void DebugDialogController::OnDestroy() { g_charForwarding = 1; }

}  // namespace castora
