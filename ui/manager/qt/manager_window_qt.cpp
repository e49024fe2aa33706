/*
 * Builds the manager window from Qt widgets and links the user, the controller and the client.
 * Clicks, commands and timer ticks go straight to controller_. The client's reports are posted as
 * Qt events and handled in event() on the window's thread. A row change carries no data:
 * RefreshRows fetches the current rows when the event arrives. Client events that arrive once the
 * window is being destroyed are dropped.
 */
#include "ui/manager/qt/manager_window_qt.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTableWidget>

#include "platform/window_messages.h"

namespace castora {

using namespace manager_dlg;

namespace {

// Shifted by QEvent::User (1000) into Qt's range for custom events: message 2027 becomes type
// 3027, and the rows event takes the next one, 3028.
const QEvent::Type kClientEventType = static_cast<QEvent::Type>(QEvent::User + WM_EVENT_MANAGER);
const QEvent::Type kRowsEventType = static_cast<QEvent::Type>(QEvent::User + WM_EVENT_MANAGER + 1);

class ClientEvent : public QEvent {
 public:
  ClientEvent(uintptr_t w, intptr_t l) : QEvent(kClientEventType), wparam(w), lparam(l) {}
  uintptr_t wparam;
  intptr_t lparam;
};

// A static text that reports clicks.
class ClickableLabel : public QLabel {
 public:
  ClickableLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
      : QLabel(text, parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

// client_ is declared before controller_, so it exists when the controller is given a reference to
// it and is destroyed after the controller.
ManagerWindowQt::ManagerWindowQt(VersionOpener openVersionInformation)
    : QtDialogWindow({"Manager Window", 222, 142, SongTiFont(14)}),
      openVersionInformation_(std::move(openVersionInformation)),
      client_(std::make_unique<CommandHander>(this, this)),
      controller_(*this, *this, *client_) {
  list_ = new QTableWidget(0, 3, this);
  Place(list_, IDC_DEVICE_LIST, 7, 7, 208, 76);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->verticalHeader()->hide();
  QStringList headers;
  for (int c = 0; c < 3; ++c) headers << ToQ(ManagerUiString(kColumns[c].stringId));
  list_->setHorizontalHeaderLabels(headers);
  for (int c = 0; c < 3; ++c) list_->setColumnWidth(c, kColumns[c].width);
  connect(list_, &QTableWidget::cellClicked, this, [this] { controller_.OnListNotify(kListNotifyClick); });
  connect(list_, &QTableWidget::cellDoubleClicked, this,
          [this] { controller_.OnListNotify(kListNotifyDoubleClick); });

  AddGroup("Host Information", 7, 83, 208, 33);
  AddLabel(IDC_RECEIVER_NAME, "Receiver Name", 10, 93, 134, 8);
  AddLabel(IDC_DISPLAY_MODE, "Display Mode", 10, 105, 132, 8);
  auto* version = new ClickableLabel("Version", this, [this] { controller_.OnCommand(IDC_VERSION); });
  Place(version, IDC_VERSION, 146, 93, 29, 8);
  AddCheckBox(IDC_LOCK, "Lock", 146, 104, 32, 10)->setEnabled(false);
  AddButton(IDC_SWITCH, kSwitchInitialText, 82, 125, 50, 14)->setEnabled(false);
  AddLabel(IDC_SELECTED_IP, "", 23, 127, 59, 8);

  onCommand = [this](int command) { controller_.OnCommand(command); };
  onTimer = [this](int id) { controller_.OnTimer(id); };
  onDestroy = [this] { controller_.OnDestroy(); };
  CentreOnDesktop(this);
}

// The body runs before the members are destroyed, so an onDestroy call made from here still
// reaches a live controller_ and client_.
ManagerWindowQt::~ManagerWindowQt() { EnsureDestroyed(); }

void ManagerWindowQt::Init(const std::string& passwordUtf8, const std::string& address) {
  controller_.Init(passwordUtf8, address);
  raise();
}

void ManagerWindowQt::SetTitle(const std::string& title) { setWindowTitle(ToQ(title)); }

// exec() runs a nested event loop, so client events and row refreshes can still be handled while
// the box is open.
void ManagerWindowQt::ShowWarning(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::Question, ToQ(caption), ToQ(text), QMessageBox::Ok, this);
  box.exec();
}

void ManagerWindowQt::OpenVersionInformation() {
  if (!openVersionInformation_) return;
  const ManagerVersions v = client_->GetVersions();
  openVersionInformation_(ReceiverVersions{v.system, v.receiver, v.configuration, v.administration, v.platform});
}

void ManagerWindowQt::RowsChanged() { QCoreApplication::postEvent(this, new QEvent(kRowsEventType)); }

int ManagerWindowQt::FirstSelectedRow() const {
  int first = -1;
  // selectedRows() promises no order, so the smallest index is taken: rows 4 and 2 would give 2.
  // With nothing selected the result stays -1.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

std::string ManagerWindowQt::SelectedAddress() const {
  constexpr int kAddressColumn = 0;
  const int row = FirstSelectedRow();
  const QTableWidgetItem* cell = row >= 0 ? list_->item(row, kAddressColumn) : nullptr;
  return cell ? cell->text().toStdString() : std::string();
}

void ManagerWindowQt::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == WM_EVENT_MANAGER) QCoreApplication::postEvent(this, new ClientEvent(wparam, lparam));
}

bool ManagerWindowQt::event(QEvent* event) {
  if (event->type() == kClientEventType) {
    if (!IsDestroying()) {
      auto* e = static_cast<ClientEvent*>(event);
      controller_.OnManagerEvent(e->wparam, e->lparam);
    }
    return true;
  }
  if (event->type() == kRowsEventType) {
    RefreshRows();
    return true;
  }
  return QtDialogWindow::event(event);
}

// The selection is kept by address, not by row number, because a device may change its place: if
// the chosen ip moves from row 2 to row 0, row 0 ends up selected. The ip is copied before the
// cells are overwritten. If it is no longer listed, nothing is selected.
void ManagerWindowQt::RefreshRows() {
  const int selected = FirstSelectedRow();
  const QString selectedIp = selected >= 0 && list_->item(selected, 0) ? list_->item(selected, 0)->text() : QString();
  const std::vector<ManagerDeviceRow> rows = client_->Rows();
  list_->clearSelection();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const ManagerDeviceRow& row = rows[static_cast<size_t>(r)];
    const QString cells[] = {ToQ(row.ip), ToQ(row.name), ToQ(row.status_text)};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = list_->item(r, c);
      // Cells left from the last refresh are reused; only missing ones are allocated, and the
      // table owns them. setRowCount has already deleted surplus rows.
      if (!item) list_->setItem(r, c, item = new QTableWidgetItem);
      item->setText(cells[c]);
    }
    // selectRow emits no cellClicked, so restoring the selection does not reach OnListNotify as a
    // click.
    if (!selectedIp.isEmpty() && cells[0] == selectedIp) list_->selectRow(r);
  }
}

}  // namespace castora
