// Writes the parts of the dialogs' resource script that come from the program's own
// tables, so that each text exists once: menu 132 in English and Chinese (the settings
// menu's items), the Debug dialog's template 137 (its check boxes) and the manager
// window's initial switch text. Run at build time; the output goes to standard output
// as UTF-8 (the script declares code page 65001).
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/settings_menu.h"
#include "ui/dialogs/debug_dialog.h"
#include "ui/manager/manager_window.h"

namespace castora {
namespace {

// A resource-script string literal: quotes doubled.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

void WriteItems(std::string& out, const SettingMenuItem& menu, const std::string& indent) {
  out += indent + "BEGIN\n";
  for (const SettingMenuItem& item : menu.items) {
    if (item.separator) {
      out += indent + "  MENUITEM SEPARATOR\n";
    } else if (item.id == 0) {
      out += indent + "  POPUP " + Quoted(item.text) + "\n";
      WriteItems(out, item, indent + "  ");
    } else {
      out += indent + "  MENUITEM " + Quoted(item.text) + ", " + std::to_string(item.id) + "\n";
    }
  }
  out += indent + "END\n";
}

std::string SettingMenu(MenuLanguage language, const char* languageStatement) {
  const SettingMenuItem root = LoadSettingMenu(language);
  std::string out = std::string("LANGUAGE ") + languageStatement + "\n132 MENU\nBEGIN\n  POPUP " + Quoted(root.text) + "\n";
  WriteItems(out, root, "  ");
  return out + "END\n\n";
}

// Template 137: three groups side by side, each with its boxes in the table's order.
std::string DebugTemplate() {
  constexpr int kGroupWidth = 105, kGroupStep = 113, kGroupTop = 7, kGroupHeight = 138;
  constexpr int kBoxIndent = 8, kFirstBoxTop = 22, kBoxStep = 18, kBoxWidth = 94, kBoxHeight = 10;
  std::vector<std::string> groups;
  for (const DebugSwitchBox& box : DebugSwitchBoxes()) {
    if (std::find(groups.begin(), groups.end(), box.group) == groups.end()) groups.push_back(box.group);
  }
  std::string out =
      "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n"
      "137 DIALOGEX 0, 0, 345, 181\n"
      "STYLE DS_SETFONT | DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
      "CAPTION \"Debug\"\n"
      "FONT 8, \"MS Shell Dlg\"\n"
      "BEGIN\n";
  for (size_t g = 0; g < groups.size(); ++g) {
    const int x = 7 + kGroupStep * static_cast<int>(g);
    out += "  GROUPBOX " + Quoted(groups[g]) + ", -1, " + std::to_string(x) + ", " + std::to_string(kGroupTop) + ", " +
           std::to_string(kGroupWidth) + ", " + std::to_string(kGroupHeight) + "\n";
    int row = 0;
    for (const DebugSwitchBox& box : DebugSwitchBoxes()) {
      if (groups[g] != box.group) continue;
      out += "  AUTOCHECKBOX " + Quoted(box.label) + ", " + std::to_string(box.controlId) + ", " +
             std::to_string(x + kBoxIndent) + ", " + std::to_string(kFirstBoxTop + kBoxStep * row++) + ", " +
             std::to_string(kBoxWidth) + ", " + std::to_string(kBoxHeight) + ", WS_TABSTOP\n";
    }
  }
  out += "  DEFPUSHBUTTON \"Exit\", 1, 151, 152, 50, 14\nEND\n\n";
  return out;
}

}  // namespace
}  // namespace castora

int main() {
  using namespace castora;
  _setmode(_fileno(stdout), _O_BINARY);
  std::string out = "// Generated at build time from the program's tables; do not edit.\n\n";
  out += SettingMenu(MenuLanguage::kEnglish, "LANG_ENGLISH, SUBLANG_ENGLISH_US");
  out += SettingMenu(MenuLanguage::kChinese, "LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED");
  out += DebugTemplate();
  out += std::string("#define CASTORA_MANAGER_SWITCH_TEXT ") + Quoted(manager_dlg::kSwitchInitialText) + "\n";
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
