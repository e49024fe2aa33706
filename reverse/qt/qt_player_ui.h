#pragma once
// The Qt form of the player's windowing side: creates the player windows on the
// user-interface thread and the OpenGL presenter.
#include "reverse/player_window.h"

namespace castora {

class QtPlayerUi : public PlayerUiFactory {
 public:
  std::shared_ptr<PlayerWindow> CreatePlayerWindow(PlayerWindowVariant variant,
                                                   PlayerWindowEvents* events) override;
  std::unique_ptr<PlayerDisplay> CreateDisplay() override;
  PlayerSize DesktopSize() override;
};

}  // namespace castora
