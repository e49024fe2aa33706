#pragma once
// The manager window's device list as the manager client sees it. The client keeps the
// rows (address, name, status text, in arrival order) and tells the view when they
// changed; the view reads them with CommandHander::Rows() on its own thread and answers
// which row is selected.
#include <string>

namespace castora {

struct ManagerDeviceRow {
  std::string ip;
  std::string name;         // UTF-8
  std::string status_text;  // "Connected", "Sharing" or "Unkown"
  bool operator==(const ManagerDeviceRow&) const = default;
};

class ManagerListView {
 public:
  virtual ~ManagerListView() = default;
  // The rows changed. Called on the client's reader thread (or the caller's thread of
  // Stop / ClearDevices) with no lock of the client held; must not block on the
  // window's thread (post to it instead).
  virtual void RowsChanged() = 0;
  // The address the first selected row shows, as drawn; empty when none is selected.
  // The rows may have changed since they were drawn, so a row number would not name
  // the device the user picked. Called on the window's thread only, from
  // CommandHander::OnListNotify.
  virtual std::string SelectedAddress() const = 0;
};

}  // namespace castora
