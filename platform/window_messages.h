#pragma once
// Private window messages between the worker threads and the windows, with the
// events carried in the word parameter. Numbers are those every peer of the
// program's message loop relies on.
#include <cstdint>

namespace castora {

constexpr uint32_t WM_CLOSE_MESSAGE = 0x0010;    // close a window (rebuild or exit)
constexpr uint32_t WM_DESTROY_MESSAGE = 0x0002;  // hidden main window: exit sequence

constexpr uint32_t WM_EVENT_DEVLISTDLG = 2025;
constexpr uint32_t WM_EV_DL_CONNECT = 1;   // item double-clicked: connect and mirror
constexpr uint32_t WM_EV_DL_SELECT = 2;    // item clicked
constexpr uint32_t WM_EV_DL_MENU = 3;      // right click
constexpr uint32_t WM_EV_DL_UPDATE = 4;    // receiver added
constexpr uint32_t WM_EV_DL_AUTOCNT = 5;   // automatic-connection address found

constexpr uint32_t WM_EVENT_AVDATASENDER = 2026;
constexpr uint32_t WM_EV_AVS_DISC = 1;     // mirroring thread ended (session ended)
constexpr uint32_t WM_EV_AVS_CONT = 2;     // connected, not mirroring at once
constexpr uint32_t WM_EV_AVS_SHAR = 3;     // the receiver accepted sharing
constexpr uint32_t WM_EV_AVS_STOP = 4;     // sharing stopped
constexpr uint32_t WM_EV_AVS_PSW = 5;      // device password wanted
constexpr uint32_t WM_EV_AVS_AU_F = 6;     // password refused
constexpr uint32_t WM_EV_AVS_TOUT = 7;     // connection lost
constexpr uint32_t WM_EV_AVS_REVM = 8;     // receiver starts reverse mirroring
constexpr uint32_t WM_EV_AVS_RESC = 9;     // resolution or frame rate changed: restart the stream
constexpr uint32_t WM_EV_AVS_IDR = 10;     // key frame wanted

constexpr uint32_t WM_EVENT_MANAGER = 2027;  // manager client → manager window (events 1..6)

constexpr uint32_t WM_EVENT_NSRV = 2028;
constexpr uint32_t WM_EV_NSRV_FOUND = 1;   // PIN resolved
constexpr uint32_t WM_EV_NSRV_TOUT = 2;    // answer time-out (the main dialog's own timer)
constexpr uint32_t WM_EV_NSRV_BADPIN = 3;  // PIN refused
constexpr uint32_t WM_EV_NSRV_FAIL = 4;    // server unreachable or request not sent
constexpr uint32_t WM_EV_NSRV_PIN8 = 5;    // eight digits typed
constexpr uint32_t WM_EV_NSRV_FINDIP = 6;  // coded address answered

constexpr uint32_t WM_EVENT_REVPLAYER = 2029;  // 0 picture on screen, 1 player ended
constexpr uint32_t WM_EVENT_WTSSESSION = 2030; // 7 session locked, 8 unlocked

constexpr uint32_t WM_WINDISPLAY_ON = 3025;    // from another process: display on
constexpr uint32_t WM_WINDISPLAY_OFF = 3026;   // from another process: display off
constexpr uint32_t WM_REBUILD_MAINDLG = 3027;  // main dialog destroyed for a rebuild

}  // namespace castora
