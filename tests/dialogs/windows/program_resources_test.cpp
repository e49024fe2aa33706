// The dialogs' resources as castora.exe carries them, read from the program file: menu
// 132 in English and Chinese item for item as the settings menu's table has it, and the
// templates of the Settings, About, Debug, Info, Version Information and manager windows.
#include "ui/dialogs/win32/windows_api.h"  // first: before anything that brings windows.h

#include <gtest/gtest.h>

#include <string>

#include "platform/win/wide_text.h"
#include "shell/settings_menu.h"
#include "tests/ui/windows/castora_program.h"
#include "ui/dialogs/win32/setting_menu_popup.h"

namespace castora {
namespace {

class ProgramDialogResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(test::CastoraExecutablePath().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "castora.exe cannot be read";
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  HMENU LoadMenuOf(int id, WORD language) {
    HRSRC found = FindResourceExW(module_, MAKEINTRESOURCEW(4) /* RT_MENU */, MAKEINTRESOURCEW(id), language);
    return found ? LoadMenuIndirectW(LockResource(LoadResource(module_, found))) : nullptr;
  }
  // The menu's items against the model's, position by position, submenus included.
  void ExpectSameItems(HMENU menu, const SettingMenuItem& model) {
    ASSERT_EQ(GetMenuItemCount(menu), static_cast<int>(model.items.size())) << model.text;
    for (size_t i = 0; i < model.items.size(); ++i) {
      const SettingMenuItem& item = model.items[i];
      const UINT position = static_cast<UINT>(i);
      SCOPED_TRACE(item.text);
      if (item.separator) {
        EXPECT_NE(GetMenuState(menu, position, MF_BYPOSITION) & MF_SEPARATOR, 0u);
        continue;
      }
      wchar_t text[64] = {};
      GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
      EXPECT_EQ(win::Narrow(text), item.text);
      if (item.id == 0) {
        HMENU sub = GetSubMenu(menu, static_cast<int>(i));
        ASSERT_NE(sub, nullptr);
        ExpectSameItems(sub, item);
      } else {
        EXPECT_EQ(GetMenuItemID(menu, static_cast<int>(i)), static_cast<UINT>(item.id));
      }
    }
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramDialogResources, SettingMenuInBothLanguagesAsTheTableHasIt) {
  for (MenuLanguage language : {MenuLanguage::kEnglish, MenuLanguage::kChinese}) {
    SCOPED_TRACE(language == MenuLanguage::kChinese ? "Chinese" : "English");
    HMENU menu = LoadMenuOf(132, win::MenuResourceLanguage(language));
    ASSERT_NE(menu, nullptr);
    // Menu 132 holds one submenu, the popup.
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    SettingMenuItem root;
    root.items.push_back(LoadSettingMenu(language));
    ExpectSameItems(menu, root);
    DestroyMenu(menu);
  }
}

TEST_F(ProgramDialogResources, DialogTemplatesAreThere) {
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  for (int id : {137, 139, 140, 141, 144, 148}) {
    EXPECT_NE(FindResourceExW(module_, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(id), neutral), nullptr)
        << id;
  }
}

}  // namespace
}  // namespace castora
