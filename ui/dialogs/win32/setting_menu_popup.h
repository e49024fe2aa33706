#pragma once
// The settings popup in Win32: the first submenu of menu 132 in the given language, its
// check marks and items as the settings menu's model has them, tracked at the pointer.
#include "ui/dialogs/win32/windows_api.h"

#include "shell/settings_menu.h"

namespace castora::win {

class SettingMenuPopup {
 public:
  // Loads menu 132 of the language from the program's resources and marks it from the
  // current process-wide values (BuildSettingMenu): checked or not by command id; items
  // the model leaves out are removed.
  explicit SettingMenuPopup(MenuLanguage language);
  ~SettingMenuPopup();
  SettingMenuPopup(const SettingMenuPopup&) = delete;
  SettingMenuPopup& operator=(const SettingMenuPopup&) = delete;

  // The popup (menu 132's first submenu); null when the resource is missing.
  HMENU Popup() const { return popup_; }
  // Brings the owner to the foreground and tracks the popup with its bottom edge at the
  // screen point, owned by owner. Returns the chosen command, 0 when none was chosen.
  int Track(HWND owner, int x, int y) const;

 private:
  HMENU menu_ = nullptr;
  HMENU popup_ = nullptr;
};

// The resource language of a menu language.
WORD MenuResourceLanguage(MenuLanguage language);

}  // namespace castora::win
