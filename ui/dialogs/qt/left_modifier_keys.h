#pragma once
#include "ui/dialogs/about_dialog.h"

namespace castora {
// The left-hand Control, Shift and Alt keys as the X server holds them now.
LeftModifierKeys QueryLeftModifierKeys();
}  // namespace castora
