#pragma once
// The settings popup as a Qt menu: built from the menu model, tracked at the pointer
// with its bottom edge there.
#include <QPoint>
#include <memory>

#include "shell/settings_menu.h"

class QMenu;
class QWidget;

namespace castora {

// A menu (with its submenus) for the model; each command action carries its id as data.
std::unique_ptr<QMenu> BuildQMenu(const SettingMenuItem& popup, QWidget* owner);
// Where the popup's top-left corner goes so that its bottom edge sits at the pointer.
QPoint BottomAlignedPosition(QPoint pointer, const QMenu& menu);
// Tracks the popup modally; returns the chosen command id, 0 when none was chosen.
int TrackSettingMenu(const SettingMenuItem& popup, QWidget* owner, QPoint pointer);

}  // namespace castora
