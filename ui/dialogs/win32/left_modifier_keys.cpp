/*
 * Reads the left modifier keys with GetKeyState, which reflects the messages this thread has
 * already taken from its queue.
 */
#include "ui/dialogs/win32/left_modifier_keys.h"

#include "ui/dialogs/win32/windows_api.h"

namespace castora::win {

namespace {
bool Down(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }
}  // namespace

LeftModifierKeys QueryLeftModifierKeys() { return LeftModifierKeys{Down(VK_LCONTROL), Down(VK_LSHIFT), Down(VK_LMENU)}; }

}  // namespace castora::win
