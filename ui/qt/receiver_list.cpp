/*
 * Shows the receivers as flat rows in a three-column tree and reports mouse clicks through
 * notify_. SetUp prepares the columns and empties the list, and SyncRows then brings it in line
 * with the device manager's rows. The mouse handlers let Qt update the selection before they
 * notify, so a callback that reads SelectedAddress gets the row just clicked.
 */
#include "ui/qt/receiver_list.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/main_dialog_layout.h"
#include "ui/core/string_table.h"

namespace castora {

ReceiverList::ReceiverList(QWidget* parent, Notify notify) : QTreeWidget(parent), notify_(std::move(notify)) {}

void ReceiverList::SetUp(int width) {
  setColumnCount(3);
  setHeaderLabels({QString::fromStdString(LoadUiString(ids::IDS_DEV_IP)),
                   QString::fromStdString(LoadUiString(ids::IDS_DEV_NAME)),
                   QString::fromStdString(LoadUiString(ids::IDS_DEV_VER))});
  const auto widths = ListColumnWidths(width);
  for (int i = 0; i < 3; ++i) setColumnWidth(i, widths[i]);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  header()->setStretchLastSection(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, QColor(234, 234, 234));
  pal.setColor(QPalette::Window, QColor(234, 234, 234));
  pal.setColor(QPalette::Text, Qt::black);
  // The inactive colours copy the active ones, so the selected row looks the same when the window
  // loses focus.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
  clear();
}

void ReceiverList::SyncRows(const DeviceListDlgManager& devices) {
  const std::vector<ReceiverRecord> rows = devices.Rows();
  // Rows already shown are kept and not rewritten, which preserves the selection while the list
  // grows: with 3 shown and 5 known, only indexes 3 and 4 are added. With 5 shown and 2 known, the
  // list is cleared, the selection is lost and both are added again.
  if (topLevelItemCount() > static_cast<int>(rows.size())) clear();
  for (int i = topLevelItemCount(); i < static_cast<int>(rows.size()); ++i) {
    const ReceiverRecord& r = rows[i];
    // Names and versions arrive as UTF-8; invalid sequences show as replacement characters.
    auto* item = new QTreeWidgetItem({QString::fromLatin1(r.IpText()), QString::fromUtf8(r.NameText()),
                                      QString::fromUtf8(r.VersionText())});
    addTopLevelItem(item);
  }
}

std::string ReceiverList::SelectedAddress() const {
  constexpr int kAddressColumn = 0;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (topLevelItem(i)->isSelected()) return topLevelItem(i)->text(kAddressColumn).toStdString();
  }
  // An empty string means that no row is selected.
  return {};
}

void ReceiverList::mousePressEvent(QMouseEvent* e) {
  // A press outside every row clears the selection, as a report view does.
  if (!indexAt(e->position().toPoint()).isValid()) clearSelection();
  QTreeWidget::mousePressEvent(e);
  // Sent on the press, after the base class has selected the row under the cursor; the left button
  // reports on release instead.
  if (e->button() == Qt::RightButton) notify_(ctl::NM_RCLICK);
}

void ReceiverList::mouseReleaseEvent(QMouseEvent* e) {
  QTreeWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton) notify_(ctl::NM_CLICK);
}

void ReceiverList::mouseDoubleClickEvent(QMouseEvent* e) {
  if (!indexAt(e->position().toPoint()).isValid()) clearSelection();
  QTreeWidget::mouseDoubleClickEvent(e);
  // Qt delivers press, release, double click, release, so the owner gets NM_CLICK, then NM_DBLCLK,
  // then NM_CLICK again.
  if (e->button() == Qt::LeftButton) notify_(ctl::NM_DBLCLK);
}

}  // namespace castora
