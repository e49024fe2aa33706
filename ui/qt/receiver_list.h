#pragma once
// The receiver list (control 1000): a report view with full-row selection and three
// columns (address, name, version). Clicks become the list notifications the device
// list understands; the rows are re-read from the device list on the UI thread.
#include <QTreeWidget>
#include <functional>
#include <string>

namespace castora {

class DeviceListDlgManager;

class ReceiverList : public QTreeWidget {
 public:
  using Notify = std::function<void(int code)>;
  ReceiverList(QWidget* parent, Notify notify);
  // Headers from the string table, widths by the column fractions.
  void SetUp(int width);
  // Brings the rows in line with the device list's records (UI thread).
  void SyncRows(const DeviceListDlgManager& devices);
  // The address column of the first selected row; empty when none is selected.
  std::string SelectedAddress() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  Notify notify_;
};

}  // namespace castora
