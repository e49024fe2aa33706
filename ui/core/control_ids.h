#pragma once
// Control numbers of the main dialog (template 129) and its timers.
namespace castora::ctl {

constexpr int IDC_LIST = 1000;          // receivers found on the LAN
constexpr int IDC_BT_CONNECT = 1001;
constexpr int IDC_BT_MIRROR = 1002;
constexpr int IDC_BT_REVMIRROR = 1003;
constexpr int IDC_STATUS = 1023;        // status line (red)
constexpr int IDC_PROMPT = 1024;        // PIN prompt
constexpr int IDC_BT_MENU = 1034;       // settings menu picture button
constexpr int IDC_BT_MIN = 1035;
constexpr int IDC_BT_CLOSE = 1036;
constexpr int IDC_PADLOCK = 1044;       // shown in the PIN modes; inert
// PIN character boxes, left to right.
constexpr int IDC_PIN_BOXES[8] = {1038, 1037, 1039, 1040, 1041, 1042, 1043, 1046};

constexpr int TIMER_LIST_AND_IDLE = 1002;  // Cast: list and idle check; PIN modes: answer time-out
constexpr int TIMER_HIDE_STATUS = 1003;    // PIN modes: hides a query-server message
constexpr int kTimerPeriodMs = 2000;

// Notification codes the list hands on.
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int NM_RCLICK = -5;

}  // namespace castora::ctl
