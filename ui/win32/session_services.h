#pragma once
// The Windows program's parts for the receiver session and the main dialog: touch
// injection with mouse_event, the pointer position for cursor reports, the captured
// monitor, the program's file version, and the settings menu and dialogs when the
// program is built with them, and the reverse-mirror player's windows.
#include <memory>

#include "ui/core/main_dialog_hooks.h"
#include "ui/core/session_port.h"

namespace castora {
class CapturedScreen;
class InputInjector;
class PlayerUiFactory;
class PointerSource;
}  // namespace castora

namespace castora::win {

std::unique_ptr<MainDialogHooks> MakeMainDialogHooks();  // null without the dialogs
// The reverse-mirror player's windows (Direct3D 9); null without them.
PlayerUiFactory* ReversePlayerUi();
InputInjector* SessionInputInjector();
PointerSource* SessionPointerSource();
CapturedScreen* SessionCapturedScreen();
// Major, minor and build of the executable's version resource; zero when it has none.
VersionNumbers ProgramVersion();

}  // namespace castora::win
