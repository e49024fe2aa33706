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
  // Index of the first selected row, -1 when none. Called on the window's thread only,
  // from CommandHander::OnListNotify.
  virtual int FirstSelectedRow() const = 0;
};

}  // namespace castora
