#pragma once
// Where the player window goes for a picture of a given size on the desktop
// (integer arithmetic, divisions toward zero).
#include "reverse/player_window.h"

namespace castora {

// Full-screen variant: the whole desktop for a landscape picture; otherwise a
// full-height band with the picture's aspect ratio, centred.
PlayerRect FullScreenPlacement(PlayerSize desktop, int pictureWidth, int pictureHeight);

// Windowed variant: half the desktop plus the frame (15 x 36), centred.
PlayerRect WindowedPlacement(PlayerSize desktop);

}  // namespace castora
