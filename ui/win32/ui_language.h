#pragma once
// The program's user-interface language on Windows: Simplified Chinese when the user's
// default user-interface language is Chinese, English otherwise; resources that exist in
// both languages (the list's popup menu) are loaded in that language.
#include <windows.h>

#include "ui/core/string_table.h"

namespace castora::win {

UiLanguage UiLanguageFor(LANGID language);
// Chooses the string table from the user's default user-interface language.
void ChooseUiLanguage();
// The resource language of the current user-interface language.
LANGID ResourceLanguage();
// Menu resource `id` in the current user-interface language (any language when missing).
HMENU LoadMenuInLanguage(HINSTANCE instance, int id);

}  // namespace castora::win
