#pragma once
// Dialog templates of the two player windows (player_windows.rc).
#define IDD_REV_PLAYER_WINDOWED 133
#define IDD_REV_PLAYER_FULLSCREEN 145
