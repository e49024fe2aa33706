#pragma once
// The three dark one-line input dialogs (manager password 132, device password 143,
// address to search 142): modeless, without owner, centred on the desktop, a coloured
// prompt and one edit box. Enter in the box submits (the one-line multi-line edit reports
// EN_MAXTEXT); there is no way to cancel. What a submission does is InputDialogs' rule.
#include <windows.h>

#include "ui/core/main_view.h"

namespace castora::win {

class InputDialogWindow {
 public:
  // Creates and shows the dialog of this kind (the caller made sure none is open).
  static HWND Open(HINSTANCE instance, InputDialogKind kind);
  // The open dialog of this kind, or null.
  static HWND Find(InputDialogKind kind);
};

}  // namespace castora::win
