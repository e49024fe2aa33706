/*
 * Turns the menu model into a Qt menu by walking its items recursively, shows it above the
 * pointer, and returns the number stored in the chosen action.
 */
#include "ui/dialogs/qt/setting_menu_popup.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace castora {

namespace {
void AddItems(QMenu* menu, const SettingMenuItem& parent) {
  for (const SettingMenuItem& item : parent.items) {
    const QString text = QString::fromUtf8(item.text.c_str());
    if (item.separator) {
      menu->addSeparator();
    } else if (item.id == 0) {
      AddItems(menu->addMenu(text), item);
    } else {
      QAction* action = menu->addAction(text);
      action->setData(item.id);
      // Only a checked item is checkable, so the others show no empty box.
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
    }
  }
}
}  // namespace

std::unique_ptr<QMenu> BuildQMenu(const SettingMenuItem& popup, QWidget* owner) {
  auto menu = std::make_unique<QMenu>(owner);
  menu->setTitle(QString::fromUtf8(popup.text.c_str()));
  AddItems(menu.get(), popup);
  return menu;
}

// With the pointer at y 900 and a menu 200 high, the top goes to 700.
QPoint BottomAlignedPosition(QPoint pointer, const QMenu& menu) {
  return QPoint(pointer.x(), pointer.y() - menu.sizeHint().height());
}

int TrackSettingMenu(const SettingMenuItem& popup, QWidget* owner, QPoint pointer) {
  if (owner) {
    owner->raise();
    owner->activateWindow();
  }
  std::unique_ptr<QMenu> menu = BuildQMenu(popup, owner);
  QAction* chosen = menu->exec(BottomAlignedPosition(pointer, *menu));
  // Items with id 0 become submenus, so 0 cannot be mistaken for a command.
  return chosen ? chosen->data().toInt() : 0;
}

}  // namespace castora
