#pragma once
// The left-hand Control, Shift and Alt keys as the input state holds them now (the high
// bit of each key's state); the right-hand keys never count.
#include "ui/dialogs/about_dialog.h"

namespace castora::win {
LeftModifierKeys QueryLeftModifierKeys();
}  // namespace castora::win
