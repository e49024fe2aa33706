#pragma once
// windows.h for the dialogs' Win32 views, after the controllers' shared numbers: some of
// those have the names of windows.h macros (IDOK and IDCANCEL, with the same values;
// IDC_ICON, an old cursor name that this code never uses).
#include "ui/dialogs/dialog_view.h"
// (the line above must stay first)
#include <windows.h>
#undef IDC_ICON
