/*
 * Computes the player's rectangles from sizes alone, without touching a window.
 */
#include "reverse/player_placement.h"

#include <cstdint>

namespace castora {
namespace {
constexpr int kWindowedFrameWidth = 15;
constexpr int kWindowedFrameHeight = 36;
}  // namespace

PlayerRect FullScreenPlacement(PlayerSize desktop, int pictureWidth, int pictureHeight) {
  if (pictureWidth > pictureHeight || pictureHeight <= 0 || pictureWidth <= 0)
    return {0, 0, desktop.width, desktop.height};
  // The product is formed in 64 bits so that it cannot overflow. A 1080 x 1920 picture on a 1920 x
  // 1080 desktop gives 607, hence left 656 and right 1263.
  uint64_t band = static_cast<uint64_t>(static_cast<uint32_t>(desktop.height)) *
                  static_cast<uint32_t>(pictureWidth) / static_cast<uint32_t>(pictureHeight);
  int s = static_cast<int>(band);
  return {(desktop.width - s) / 2, 0, (desktop.width + s) / 2, desktop.height};
}

// A 1920 x 1080 desktop gives a 975 x 576 window at 473, 252.
PlayerRect WindowedPlacement(PlayerSize desktop) {
  int width = desktop.width / 2 + kWindowedFrameWidth;
  int height = desktop.height / 2 + kWindowedFrameHeight;
  int x = desktop.width / 2 - width / 2;
  int y = desktop.height / 2 - height / 2;
  return {x, y, x + width, y + height};
}

}  // namespace castora
