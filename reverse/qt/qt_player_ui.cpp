/*
 * Creates the player's window and presenter; the new window attaches itself to the returned
 * handle, which is all the caller gets to reach it by.
 */
#include "reverse/qt/qt_player_ui.h"

#include <QGuiApplication>
#include <QScreen>

#include "reverse/qt/gl_presenter.h"
#include "reverse/qt/qt_player_window.h"

namespace castora {

std::shared_ptr<PlayerWindow> QtPlayerUi::CreatePlayerWindow(PlayerWindowVariant variant,
                                                             PlayerWindowEvents* events) {
  auto link = std::make_shared<QtPlayerWindowLink>(variant);
  new QtPlayerWindow(variant, events, link);  // owned by the handle; destroyed when closed
  return link;
}

std::unique_ptr<PlayerDisplay> QtPlayerUi::CreateDisplay() { return std::make_unique<GlPresenter>(); }

PlayerSize QtPlayerUi::DesktopSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  // Qt gives this in device-independent pixels, the unit setGeometry takes for the windows too.
  QRect r = screen->geometry();
  return {r.width(), r.height()};
}

}  // namespace castora
