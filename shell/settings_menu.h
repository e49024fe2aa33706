#pragma once
// The settings popup of the main dialog (menu 132): its items in English and Chinese,
// the check marks taken from the process-wide values, and the commands it carries out.
// Nothing here knows a toolkit: a view shows the popup, the main dialog routes the
// chosen command back to OnSettingMenuEvent.
#include <functional>
#include <string>
#include <vector>

#include "platform/event_poster.h"
#include "shell/settings_store.h"

namespace castora {

// Command ids of menu 132 and of the main dialog's other popup.
enum SettingMenuCommand : int {
  ID_MENU_MANAGE = 32771,
  ID_POPUP_ABOUT = 32772,
  ID_MENU_EXIT = 32773,
  ID_OPTIONS_EXTENDEDSCREEN = 32774,
  ID_OPTIONS_TRANSMITAUDIO = 32776,
  ID_OPTIONS_MOUSE_ACC = 32777,
  ID_ENCODEALGORITHM_X264 = 32778,
  ID_ENCODEALGORITHM_OPENH264 = 32779,
  ID_ENCODEALGORITHM_HWMFT = 32780,
  ID_SEARCH_IP = 32781,
  ID_MIRRORMODE_MIRRORVIACAST = 32782,
  ID_MIRRORMODE_MIRRORVIAPIN = 32783,
  ID_MENU_SETTINGS = 32786,
  ID_MIRRORMODE_MIRRORVIAPIN8 = 32788,
  ID_DXVAINTEL_AUTO = 32791,
};
constexpr int kFirstMenuCommand = 32771;
constexpr int kLastMenuCommand = 32791;

enum class MenuLanguage { kEnglish, kChinese };

// One entry of a menu: a command (id != 0), a submenu (id 0, items) or a separator.
struct SettingMenuItem {
  int id = 0;
  std::string text;
  bool checked = false;
  bool separator = false;
  std::vector<SettingMenuItem> items;
};

// The first submenu of menu 132 as the resource holds it (nothing checked, all items).
SettingMenuItem LoadSettingMenu(MenuLanguage language);
// The popup as it is shown: check marks from the process-wide values; "hwMFT" removed
// where the system has no hardware encoder, "OpenH264" while its library is missing,
// "Extended Screen" where it is unavailable, and "Auto" always (the GPU path it would
// switch is not built).
SettingMenuItem BuildSettingMenu(MenuLanguage language);
// Depth-first search by command id; null when absent.
const SettingMenuItem* FindMenuItem(const SettingMenuItem& menu, int id);

// Shows a popup: brings its owner (the main dialog) to the front and tracks the popup
// at the pointer with its bottom edge there. The chosen command reaches the main
// dialog, which hands it to OnSettingMenuEvent.
class SettingMenuView {
 public:
  virtual ~SettingMenuView() = default;
  virtual void TrackPopupAtPointer(const SettingMenuItem& popup) = 0;
};

void ShowSettingMenu(SettingMenuView& view, MenuLanguage language);

// The dialogs the menu opens.
class SettingMenuDialogs {
 public:
  virtual ~SettingMenuDialogs() = default;
  virtual void OpenAboutDialog() = 0;     // a new one on every call
  virtual void OpenSettingsDialog() = 0;  // unless one is open
  // A message box with an OK button, owned by the main dialog; returns when it is closed.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
};

// What the commands act on. session is null while no receiver session exists.
struct SettingMenuTargets {
  EventPoster* mainDialog = nullptr;
  SessionSettingsHook* session = nullptr;
  SettingMenuDialogs* dialogs = nullptr;
};

// Carries out commands 32772 to 32791; any other id does nothing.
void OnSettingMenuEvent(const SettingMenuTargets& targets, int commandId);

}  // namespace castora
