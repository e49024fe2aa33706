#pragma once
// The seam between the main dialog (ui/core controller + ui/qt view) and the settings
// menu, the Settings/About/Debug/Info/Version dialogs and the manager window, which live
// in shell/settings_menu.*, ui/dialogs/ and ui/manager/.
//
// Direction 1, main dialog -> their code: MainDialogHooks, implemented by the dialogs
// code and created through CreateMainDialogHooks() (defined in the library
// castora_ui_dialogs; the program links it when that target exists).
//
// Direction 2, their code -> main dialog: MainDialogAccess, implemented by the main
// dialog and handed to every hook call. Keep the pointer only for the duration of the
// call, or until OnMainDialogClosing(): a rebuild replaces the main dialog.
//
// Threads: every call in both directions runs on the user-interface thread.
#include <cstdint>
#include <memory>
#include <string>

namespace castora {

// A window as its toolkit knows it, opaque to the core: the QWidget* of the Qt views,
// the HWND of the Win32 views. Only view code of the same toolkit turns it back into
// its own type (static_cast from void*).
using NativeWindow = void*;

class EventPoster;
class SessionSettingsHook;

// Menu command numbers of the settings popup (menu 132) and the list popup (menu 131).
namespace menu_cmd {
constexpr int kManage = 32771;          // main dialog: manager-password dialog, then InitManagerDlg
constexpr int kAbout = 32772;
constexpr int kExit = 32773;
constexpr int kExtendedScreen = 32774;
constexpr int kTransmitAudio = 32776;
constexpr int kLowLatencyMouse = 32777;
constexpr int kX264 = 32778;
constexpr int kOpenH264 = 32779;
constexpr int kHwMft = 32780;
constexpr int kSearchIp = 32781;        // main dialog: search-address dialog
constexpr int kMirrorViaCast = 32782;
constexpr int kMirrorViaPin6 = 32783;
constexpr int kSettings = 32786;
constexpr int kMirrorViaPin8 = 32788;
constexpr int kAuto = 32791;
constexpr int kFirst = 32771;
constexpr int kLast = 32791;
// Numbers in the range that no menu item carries; the main dialog drops them.
constexpr bool IsUnused(int id) {
  return id == 32775 || id == 32784 || id == 32785 || id == 32787 || id == 32789 || id == 32790;
}
}  // namespace menu_cmd

// What the settings menu and the dialogs may ask of the current main dialog.
class MainDialogAccess {
 public:
  virtual ~MainDialogAccess() = default;
  // The main dialog's window: owner of popup menus, message boxes and dialogs.
  virtual NativeWindow Window() = 0;
  // Posts to the main dialog (thread-safe; e.g. WM_CLOSE_MESSAGE from window_messages.h).
  // StoreMirrorMode() of shell/settings_store.h takes this poster.
  virtual EventPoster* Poster() = 0;
  // The current receiver session for the settings writers; null when none exists.
  virtual SessionSettingsHook* Session() = 0;
  // Clears castora::g_exitOnClose and posts WM_CLOSE to the main dialog: the shell then
  // builds a new main dialog that reads every setting again (Settings dialog close).
  virtual void RequestRebuild() = 0;
  // Castora's own version as stored in the session (major.minor.build), for About.
  virtual void RequiredVersion(int* major, int* minor, int* build) = 0;
  // The receiver's version text as the session holds it ("0.0.0" until one arrived).
  virtual std::string ReceiverVersionText() = 0;
  // A command chosen in a popup menu, handled like WM_COMMAND with that id.
  virtual void Command(int commandId) = 0;
  // Video packets sent by the session (0..999, wraps at 1000), for the Info dialog.
  virtual uint32_t SentFrameCounter() = 0;
};

// What the main dialog asks of the menu/dialog code.
class MainDialogHooks {
 public:
  virtual ~MainDialogHooks() = default;
  // The settings button (1034) was clicked: build the popup with its check marks and
  // track it at the pointer (global screen coordinates), bottom-aligned, owned by the
  // dialog. Hand the chosen command to dialog.Command(id): the main dialog routes it
  // (Manage and Search IP itself, the rest back to OnSettingMenuEvent).
  virtual void ShowSettingMenu(MainDialogAccess& dialog, int pointerX, int pointerY) = 0;
  // Commands 32772..32791 other than 32781 and the unused numbers.
  virtual void OnSettingMenuEvent(MainDialogAccess& dialog, int commandId) = 0;
  // The manager-password dialog was submitted: password (UTF-8) and the current
  // receiver record's address. Opens the manager window unless one exists.
  virtual void InitManagerDlg(const std::string& passwordUtf8, const std::string& receiverIp) = 0;
  // The main dialog is being torn down (exit or rebuild): drop any MainDialogAccess kept.
  virtual void OnMainDialogClosing() {}
};

// Defined by the dialogs code (library castora_ui_dialogs).
std::unique_ptr<MainDialogHooks> CreateMainDialogHooks();

}  // namespace castora
