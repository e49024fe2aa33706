#pragma once
// What the main dialog's flows ask of its window. The Qt window implements it; tests
// use a recording view. Everything runs on the user-interface thread except where
// marked.
#include <string>

namespace castora {

struct CursorPoint {
  int x = 0, y = 0;
  bool operator==(const CursorPoint&) const = default;
};

enum class InputDialogKind { ManagerPassword = 0, DevicePassword = 1, SearchIp = 2 };

class MainView {
 public:
  virtual ~MainView() = default;
  virtual void ShowControl(int id, bool show) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void SetControlText(int id, const std::string& textUtf8) = 0;
  // An OK box with a question icon, owned by the dialog. Any thread; never blocks the caller.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
  virtual void StartTimer(int id, int periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void Minimise() = 0;
  virtual void Restore() = 0;
  virtual void HideDialog() = 0;
  virtual void ShowDialog() = 0;
  virtual CursorPoint CursorPos() = 0;
  // Popup menu 131 ("Manage", "Search IP") at the cursor; the choice comes back as a command.
  virtual void ShowListMenu() = 0;
  // The settings popup at the cursor (the settings menu code builds it).
  virtual void ShowSettingMenu() = 0;
  virtual void OpenInputDialog(InputDialogKind kind) = 0;
  virtual void FocusList() = 0;
  // Keeps the user-interface thread waiting (the pause after an eight-digit PIN).
  virtual void PauseUi(int ms) = 0;
  // Destroys the window now (no shutdown sequence); the shell then exits or rebuilds.
  virtual void DestroyDialog() = 0;
};

// The list control of the receivers. Rows mirror the device list's records.
class DeviceListView {
 public:
  virtual ~DeviceListView() = default;
  // The address the selected row shows, as drawn (empty when no row is selected). The
  // records may have been refilled since the rows were drawn, so a row number would
  // not name the receiver the user picked. User-interface thread.
  virtual std::string SelectedAddress() = 0;
  // The records changed; the view re-reads them on its own thread. Any thread.
  virtual void RowsChanged() = 0;
  // A message box owned by the main dialog. Any thread; never blocks the caller.
  virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
};

}  // namespace castora
