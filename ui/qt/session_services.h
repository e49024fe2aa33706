#pragma once
// The program's optional parts, chosen when it is built: the settings menu and dialogs,
// touch injection on this display, and the program's own version.
#include <memory>

#include "ui/core/main_dialog_hooks.h"
#include "ui/core/session_port.h"

namespace castora {

class CapturedScreen;
class InputInjector;
class PointerSource;

// The settings menu and dialogs; null when the program is built without them.
std::unique_ptr<MainDialogHooks> MakeMainDialogHooks();
// Touch injection into this display (one for the process); null when unavailable.
InputInjector* SessionInputInjector();
// Pointer positions reported to the receiver; null when unavailable.
PointerSource* SessionPointerSource();
// The monitor being captured, onto which touches and cursor reports are placed.
CapturedScreen* SessionCapturedScreen();
// The program's file version (major, minor, build).
VersionNumbers ProgramVersion();

}  // namespace castora
