// Resource numbers of the Windows program: its icons, pictures, the main dialog's and
// the input dialogs' templates and the receiver list's popup menu. Shared by the
// resource script and the code (plain defines: the resource compiler reads this file).
#pragma once

#define IDI_CASTORA 107        // large icon of the hidden window's class
#define IDI_SMALL 108          // small icon

#define IDD_MAINDLG 129        // the main dialog
#define IDD_MANAGER_PASSWORD 132
#define IDD_SEARCH_IP 142
#define IDD_DEVICE_PASSWORD 143
#define IDR_LIST_MENU 131      // "Manage", "Search IP"

// Pictures: the large set (scale width 1920) and the small one (below).
#define IDB_MINIMISE_LARGE 134
#define IDB_CLOSE_LARGE 135
#define IDB_BACKGROUND 136
#define IDB_SETTINGS_LARGE 137
#define IDB_PADLOCK_LARGE 140
#define IDB_CLOSE_SMALL 143
#define IDB_MINIMISE_SMALL 144
#define IDB_PADLOCK_SMALL 145
#define IDB_SETTINGS_SMALL 146

// Controls of the input dialogs.
#define IDC_MANAGER_PASSWORD_EDIT 1017
#define IDC_MANAGER_ADDRESS 1018
#define IDC_SEARCH_IP_EDIT 1019
#define IDC_DEVICE_PASSWORD_EDIT 1020
#define IDC_MANAGER_PROMPT 1028

// Menu commands of the list popup.
#define IDM_MANAGE 32771
#define IDM_SEARCH_IP 32781
