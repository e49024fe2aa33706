/*
 * Hands out the Windows window and presenter behind the factory interface, and measures the
 * desktop.
 */
#include "reverse/win/win_player_ui.h"

#include <windows.h>

#include "reverse/win/cd3d_display.h"
#include "reverse/win/win_player_window.h"

namespace castora {

std::shared_ptr<PlayerWindow> WinPlayerUi::CreatePlayerWindow(PlayerWindowVariant variant,
                                                              PlayerWindowEvents* events) {
  return WinPlayerWindow::Create(variant, events);
}

std::unique_ptr<PlayerDisplay> WinPlayerUi::CreateDisplay() { return std::make_unique<CD3DDisplay>(); }

PlayerSize WinPlayerUi::DesktopSize() {
  RECT desktop{};
  // On failure a default PlayerSize is returned; otherwise edges become lengths, 0 to 1920 giving
  // a width of 1920.
  if (!GetWindowRect(GetDesktopWindow(), &desktop)) return {};
  return {desktop.right - desktop.left, desktop.bottom - desktop.top};
}

}  // namespace castora
