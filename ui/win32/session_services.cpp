/*
 * Supplies the platform objects behind the session and dialog interfaces, with build switches
 * deciding whether the dialogs and the player windows exist. The objects returned as plain
 * pointers are function statics: made on first use, shared by later callers and not theirs to
 * delete. The hooks, in contrast, pass to the caller.
 */
#include "ui/win32/session_services.h"

#include "capture/captured_monitor.h"
#include "platform/program_version.h"
#include "session/win/cursor_position_source.h"
#include "session/win/mouse_event_injector.h"
#if CASTORA_WITH_REVERSE_WIN
#include "reverse/win/win_player_ui.h"
#endif

namespace castora::win {

std::unique_ptr<MainDialogHooks> MakeMainDialogHooks() {
#if CASTORA_WITH_DIALOGS
  return CreateMainDialogHooks();
#else
  return nullptr;
#endif
}

PlayerUiFactory* ReversePlayerUi() {
#if CASTORA_WITH_REVERSE_WIN
  static WinPlayerUi ui;
  return &ui;
#else
  return nullptr;
#endif
}

InputInjector* SessionInputInjector() {
  static MouseEventInjector injector;
  return &injector;
}

PointerSource* SessionPointerSource() {
  static CursorPositionSource pointer;
  return &pointer;
}

CapturedScreen* SessionCapturedScreen() {
  static CapturedMonitor monitor;
  return &monitor;
}

VersionNumbers ProgramVersion() {
  const std::optional<ProgramFileVersion> v = OwnFileVersion();
  if (!v) return {};
  return {v->major, v->minor, v->build};
}

}  // namespace castora::win
