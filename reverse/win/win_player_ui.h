#pragma once
// The Windows form of the player's windowing side: creates the Win32 player windows on
// the user-interface thread (which must run a message loop) and the Direct3D 9 presenter.
#include "reverse/player_window.h"

namespace castora {

class WinPlayerUi : public PlayerUiFactory {
 public:
  std::shared_ptr<PlayerWindow> CreatePlayerWindow(PlayerWindowVariant variant,
                                                   PlayerWindowEvents* events) override;
  std::unique_ptr<PlayerDisplay> CreateDisplay() override;
  PlayerSize DesktopSize() override;
};

}  // namespace castora
