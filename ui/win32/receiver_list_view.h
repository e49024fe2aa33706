#pragma once
// The receiver list on the list-view common control (control 1000 of the main dialog):
// a report view with the columns "DEV IP", "DEV NAME" and "DEV VER", its rows the device
// list's records. User-interface thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "ui/core/device_finder_port.h"

namespace castora::win {

class ReceiverListView {
 public:
  // Styles, colours and columns of the control, whose width is given in pixels.
  void SetUp(HWND list, int width);
  // Makes the rows show these records: rows past the end are removed, missing ones added.
  void SyncRows(const std::vector<ReceiverRecord>& records);
  // The address the first selected row shows; empty without one.
  std::string SelectedAddress() const;
  HWND Handle() const { return list_; }

 private:
  HWND list_ = nullptr;
};

}  // namespace castora::win
