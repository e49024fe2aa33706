/*
 * Maps the user's Windows language to a string table and maps the current table back to a resource
 * language. ChooseUiLanguage therefore has to run before a menu is loaded for the menu to follow
 * the user's language.
 */
#include "ui/win32/ui_language.h"

namespace castora::win {

UiLanguage UiLanguageFor(LANGID language) {
  // The sublanguage is ignored, so Chinese (Taiwan), 0x0404, also gives Simplified Chinese.
  return PRIMARYLANGID(language) == LANG_CHINESE ? UiLanguage::SimplifiedChinese : UiLanguage::English;
}

void ChooseUiLanguage() { SetUiLanguage(UiLanguageFor(GetUserDefaultUILanguage())); }

LANGID ResourceLanguage() {
  return CurrentUiLanguage() == UiLanguage::SimplifiedChinese ? MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED)
                                                              : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

HMENU LoadMenuInLanguage(HINSTANCE instance, int id) {
  HRSRC found = FindResourceExW(instance, MAKEINTRESOURCEW(4) /* RT_MENU */, MAKEINTRESOURCEW(id), ResourceLanguage());
  if (!found) return LoadMenuW(instance, MAKEINTRESOURCEW(id));
  HGLOBAL loaded = LoadResource(instance, found);
  const void* templ = loaded ? LockResource(loaded) : nullptr;
  return templ ? LoadMenuIndirectW(templ) : LoadMenuW(instance, MAKEINTRESOURCEW(id));
}

}  // namespace castora::win
