/*
 * Builds the settings popup from the menu resource, then brings it into line with the settings
 * model: commands missing from the model are deleted and the others checked or unchecked. The
 * constructor does all this once, so a popup shows the values of the moment it was built. Track
 * then displays it and hands the chosen command back to the caller.
 */
#include "ui/dialogs/win32/setting_menu_popup.h"

#include <vector>

#include "ui/dialogs/win32/win32_dialog_window.h"

namespace castora::win {

namespace {

constexpr int kSettingMenu = 132;

// LoadMenuW takes no language, so the template is looked up by language and the menu built from
// its bytes. The caller owns the returned menu.
HMENU LoadMenuInLanguage(int id, WORD language) {
  HRSRC found = FindResourceExW(DialogResources(), MAKEINTRESOURCEW(4) /* RT_MENU */, MAKEINTRESOURCEW(id), language);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(DialogResources(), found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  return data ? LoadMenuIndirectW(data) : nullptr;
}

// Every command id in the menu and its submenus.
void CollectCommands(HMENU menu, std::vector<UINT>* ids) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      CollectCommands(sub, ids);
    } else {
      const UINT id = GetMenuItemID(menu, i);
      // Separators report id 0, and -1 means the item has no command id.
      if (id != 0 && id != static_cast<UINT>(-1)) ids->push_back(id);
    }
  }
}

}  // namespace

// The result must match the LANGUAGE statements that resource_script_tables.cpp writes for menu
// 132, or the lookup misses the intended menu.
WORD MenuResourceLanguage(MenuLanguage language) {
  return language == MenuLanguage::kChinese ? MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)
                                            : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

SettingMenuPopup::SettingMenuPopup(MenuLanguage language) {
  menu_ = LoadMenuInLanguage(kSettingMenu, MenuResourceLanguage(language));
  popup_ = menu_ ? GetSubMenu(menu_, 0) : nullptr;
  if (!popup_) return;
  const SettingMenuItem model = BuildSettingMenu(language);
  // The ids are gathered before any change because DeleteMenu shifts the positions of later items,
  // which would upset a walk by index.
  std::vector<UINT> ids;
  CollectCommands(popup_, &ids);
  for (UINT id : ids) {
    const SettingMenuItem* item = FindMenuItem(model, static_cast<int>(id));
    if (!item) {
      DeleteMenu(popup_, id, MF_BYCOMMAND);
    } else {
      CheckMenuItem(popup_, id, MF_BYCOMMAND | (item->checked ? MF_CHECKED : MF_UNCHECKED));
    }
  }
}

SettingMenuPopup::~SettingMenuPopup() {
  // Destroying menu_ also destroys popup_, which is its submenu and must not be freed separately.
  if (menu_) DestroyMenu(menu_);
}

int SettingMenuPopup::Track(HWND owner, int x, int y) const {
  if (!popup_) return 0;
  // Without a foreground owner, the menu would not close when the user clicks outside it.
  SetForegroundWindow(owner);
  // TPM_RETURNCMD makes the return value the command id, and TPM_NONOTIFY keeps the owner from
  // being notified as well.
  const BOOL command = TrackPopupMenu(popup_, TPM_BOTTOMALIGN | TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0,
                                      owner, nullptr);
  return static_cast<int>(command);
}

}  // namespace castora::win
