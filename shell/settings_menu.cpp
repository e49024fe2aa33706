/*
 * Builds the settings popup from the current values in g_settings and carries out the command
 * picked from it. The full item tree is made first, then checked and pruned by command id, so a
 * popup reflects the values at the time it is built. The chosen id comes back through
 * OnSettingMenuEvent, which flips a switch, picks an encoder or mirror mode, or opens a dialog.
 * Stored settings go through the writers of the settings store, while the extended-screen toggle
 * is changed here and lives only in memory.
 */
#include "shell/settings_menu.h"

#include <algorithm>

#include "platform/trace.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"

namespace castora {

namespace {

// One language's labels. Both tables below fill it by position, so a field added or moved here
// needs the same change in each table, or captions end up on the wrong commands.
struct MenuTexts {
  const char* options;
  const char* extendedScreen;
  const char* transmitAudio;
  const char* lowLatencyMouse;
  const char* encodeAlgorithm;
  const char* mirrorMode;
  const char* viaPin6;
  const char* viaCast;
  const char* viaPin8;
  const char* about;
  const char* settings;
  const char* manage;
  const char* exit;
};

constexpr MenuTexts kEnglish{"Options",         "Extended Screen", "Transmit Audio", "Low Latency Mouse",
                             "Encode Algorithm", "Mirror Mode",     "Mirror via Pin6", "Mirror via Cast",
                             "Mirror via Pin8",  "About",           "Settings",        "Manage",
                             "Exit"};
constexpr MenuTexts kChinese{"选项",         "扩展屏幕", "传输音频", "低延迟鼠标", "编码算法",
                             "投屏模式",     "通过Pin6投屏", "通过Cast投屏", "通过Pin8投屏",
                             "关于",         "设置",     "管理",     "退出"};

SettingMenuItem Command(int id, const char* text) { return SettingMenuItem{id, text, false, false, {}}; }
SettingMenuItem Submenu(const char* text, std::vector<SettingMenuItem> items) {
  return SettingMenuItem{0, text, false, false, std::move(items)};
}
// Shares id 0 with submenus, so the separator flag is what tells the two apart.
SettingMenuItem Separator() { return SettingMenuItem{0, "", false, true, {}}; }

// Casting const away is allowed because the menu passed in is not const; FindMenuItem only adds it
// on the way through. The pointer goes stale once an items vector on its path is changed, as
// RemoveItem does.
SettingMenuItem* FindMutable(SettingMenuItem& menu, int id) {
  return const_cast<SettingMenuItem*>(FindMenuItem(menu, id));
}

void SetChecked(SettingMenuItem& menu, int id, bool checked) {
  if (SettingMenuItem* item = FindMutable(menu, id)) item->checked = checked;
}

// Removes the id at this level first, then descends into the children that remain. Passing 0 would
// take out the submenus and separators, which share that id, so only command ids belong here.
void RemoveItem(SettingMenuItem& menu, int id) {
  auto& items = menu.items;
  items.erase(std::remove_if(items.begin(), items.end(), [id](const SettingMenuItem& i) { return i.id == id; }),
              items.end());
  for (SettingMenuItem& child : items) RemoveItem(child, id);
}

}  // namespace

SettingMenuItem LoadSettingMenu(MenuLanguage language) {
  const MenuTexts& t = language == MenuLanguage::kChinese ? kChinese : kEnglish;
  return Submenu("Menu", {
      Submenu(t.options, {
          Command(ID_OPTIONS_EXTENDEDSCREEN, t.extendedScreen),
          Command(ID_OPTIONS_TRANSMITAUDIO, t.transmitAudio),
          Command(ID_OPTIONS_MOUSE_ACC, t.lowLatencyMouse),
          Submenu(t.encodeAlgorithm, {
              Command(ID_ENCODEALGORITHM_X264, "X264"),
              Command(ID_ENCODEALGORITHM_OPENH264, "OpenH264"),
              Command(ID_ENCODEALGORITHM_HWMFT, "hwMFT"),
              Command(ID_DXVAINTEL_AUTO, "Auto"),
          }),
          Submenu(t.mirrorMode, {
              Command(ID_MIRRORMODE_MIRRORVIAPIN, t.viaPin6),
              Command(ID_MIRRORMODE_MIRRORVIACAST, t.viaCast),
              Command(ID_MIRRORMODE_MIRRORVIAPIN8, t.viaPin8),
          }),
      }),
      Separator(),
      Command(ID_POPUP_ABOUT, t.about),
      Command(ID_MENU_SETTINGS, t.settings),
      Command(ID_MENU_MANAGE, t.manage),
      Command(ID_MENU_EXIT, t.exit),
  });
}

const SettingMenuItem* FindMenuItem(const SettingMenuItem& menu, int id) {
  // The search starts below the node passed in and does not test that node itself. The result
  // points into the caller's tree, so it lasts no longer than the tree does.
  for (const SettingMenuItem& item : menu.items) {
    if (item.id == id && !item.separator) return &item;
    if (const SettingMenuItem* found = FindMenuItem(item, id)) return found;
  }
  return nullptr;
}

SettingMenuItem BuildSettingMenu(MenuLanguage language) {
  SettingMenuItem popup = LoadSettingMenu(language);
  const SettingsValues& s = g_settings;
  // One read serves all three mode tests below, so a change made by another thread in between
  // cannot leave two modes checked.
  const int mode = s.mirrorMode;
  SetChecked(popup, ID_OPTIONS_EXTENDEDSCREEN, s.extendedScreenToggle == 1);
  SetChecked(popup, ID_OPTIONS_TRANSMITAUDIO, s.transmitAudio == 1);
  SetChecked(popup, ID_OPTIONS_MOUSE_ACC, s.lowLatencyMouse == 1);
  SetChecked(popup, ID_ENCODEALGORITHM_X264, s.x264Chosen == 1);
  SetChecked(popup, ID_ENCODEALGORITHM_OPENH264, s.openH264Chosen == 1);
  SetChecked(popup, ID_ENCODEALGORITHM_HWMFT, s.hwMftChosen == 1);
  SetChecked(popup, ID_DXVAINTEL_AUTO, s.hwAcceleration == 1);
  SetChecked(popup, ID_MIRRORMODE_MIRRORVIACAST, mode == kMirrorViaCast);
  SetChecked(popup, ID_MIRRORMODE_MIRRORVIAPIN, mode == kMirrorViaPin6);
  SetChecked(popup, ID_MIRRORMODE_MIRRORVIAPIN8, mode == kMirrorViaPin8);

  // The hardware encoder is offered only where the system has one.
  if (!s.hwMftPresent) RemoveItem(popup, ID_ENCODEALGORITHM_HWMFT);
  // A load that finds OpenH264 chosen but its library missing leaves both its flag and the X264
  // flag at 1. With this entry gone, only X264 of the two shows a check mark.
  if (s.openH264Missing) RemoveItem(popup, ID_ENCODEALGORITHM_OPENH264);
  // The GPU capture-and-encode path that "Auto" switches is not part of this program:
  // the switch would change nothing, so it is not offered (its value stays in the file).
  RemoveItem(popup, ID_DXVAINTEL_AUTO);
  // The extended screen is offered only where there is something to extend onto.
  if (s.extendedScreenUnavailable) RemoveItem(popup, ID_OPTIONS_EXTENDEDSCREEN);
  return popup;
}

void ShowSettingMenu(SettingMenuView& view, MenuLanguage language) {
  view.TrackPopupAtPointer(BuildSettingMenu(language));
}

namespace {


void Trace(const char* line) { CASTORA_TRACE_IF(g_trace.mainDlgWndProc, "%s", line); }

// The toggle is process-wide and never stored. It drives the capture side's
// extended-screen request flag, and a running stream restarts through the session's
// resolution-changed flag. Where the extended screen is unavailable (the menu does not
// offer it) it cannot be turned on; the program goes on as it was.
void ToggleExtendedScreen(const SettingMenuTargets& targets) {
  // Only switching on is refused: a toggle that already stands at 1 can still be turned off while
  // the screen is unavailable.
  if (g_settings.extendedScreenToggle == 0 && g_settings.extendedScreenUnavailable) {
    Trace("Extended screen unavailable: its driver's device did not open\n");
    return;
  }
  const int on = g_settings.extendedScreenToggle ? 0 : 1;
  g_settings.extendedScreenToggle = on;
  g_settings.extendedScreenRequest = on;
  // Comes after both values are set, so a stream that restarts on another thread finds the new
  // request.
  if (targets.session) targets.session->SetResolutionChanged();
}

void ChooseMirrorMode(const SettingMenuTargets& targets, MirrorMode mode) {
  // Rebuilds the main dialog even when the mode does not change.
  g_settings.mirrorMode = mode;
  // Reads the mode back from g_settings, so the assignment must come first. It then writes the
  // three mode keys and posts the close that leads to the rebuild.
  StoreMirrorMode(targets.mainDialog);
}

}  // namespace

void OnSettingMenuEvent(const SettingMenuTargets& targets, int commandId) {
  // Any of the three targets may be null. Settings are then still changed and stored, and only the
  // step that needs the absent target is skipped.
  SessionSettingsHook* session = targets.session;
  SettingsValues& s = g_settings;
  switch (commandId) {
    case ID_POPUP_ABOUT:
      Trace("OnSettingMenuEvent ID_POPUP_ABOUT\n");
      if (targets.dialogs) targets.dialogs->OpenAboutDialog();
      break;
    case ID_MENU_EXIT:
      if (targets.mainDialog) targets.mainDialog->Post(WM_CLOSE_MESSAGE, 0, 0);
      break;
    case ID_OPTIONS_EXTENDEDSCREEN:
      Trace("OnSettingMenuEvent ID_OPTIONS_EXTENDEDSCREEN\n");
      ToggleExtendedScreen(targets);
      break;
    case ID_OPTIONS_TRANSMITAUDIO:
      Trace("OnSettingMenuEvent ID_OPTIONS_TRANSMITAUDIO\n");
      // The switches flip the value in memory: any non-zero value becomes 0, and 0 becomes 1.
      SetTransmitAudio(s.transmitAudio ? 0 : 1, session);
      break;
    case ID_OPTIONS_MOUSE_ACC:
      Trace("OnSettingMenuEvent ID_OPTIONS_MOUSE_ACC\n");
      SetLowLatencyMouse(s.lowLatencyMouse ? 0 : 1, session);
      break;
    case ID_ENCODEALGORITHM_X264:
      Trace("OnSettingMenuEvent ID_ENCODEALGORITHM_X264\n");
      // The encoder entries work like radio buttons: picking the one already chosen writes no key
      // and restarts no stream, and picking another passes 1, never 0.
      if (!s.x264Chosen) ChooseX264(1, session);
      break;
    case ID_ENCODEALGORITHM_OPENH264:
      Trace("OnSettingMenuEvent ID_ENCODEALGORITHM_OPENH264\n");
      if (!s.openH264Chosen) ChooseOpenH264(1, session);
      break;
    case ID_ENCODEALGORITHM_HWMFT:
      Trace("OnSettingMenuEvent ID_ENCODEALGORITHM_HWMFT\n");
      if (!s.hwMftChosen) ChooseHwMft(1, session);
      break;
    case ID_DXVAINTEL_AUTO:
      Trace("OnSettingMenuEvent ID_DXVAINTEL_AUTO\n");
      // BuildSettingMenu removes this entry, so the popup it builds cannot send this id; the case
      // serves an id that arrives some other way.
      SetHwAcceleration(s.hwAcceleration ? 0 : 1, session);
      break;
    case ID_MIRRORMODE_MIRRORVIACAST:
      Trace("OnSettingMenuEvent ID_MIRRORMODE_MIRRORVIACAST\n");
      ChooseMirrorMode(targets, kMirrorViaCast);
      break;
    case ID_MIRRORMODE_MIRRORVIAPIN:
      Trace("OnSettingMenuEvent ID_MIRRORMODE_MIRRORVIAPIN\n");
      ChooseMirrorMode(targets, kMirrorViaPin6);
      break;
    case ID_MIRRORMODE_MIRRORVIAPIN8:
      Trace("OnSettingMenuEvent ID_MIRRORMODE_MIRRORVIAPIN8\n");
      ChooseMirrorMode(targets, kMirrorViaPin8);
      break;
    case ID_MENU_SETTINGS:
      Trace("OnSettingMenuEvent ID_MENU_SETTINGS\n");
      if (targets.dialogs) targets.dialogs->OpenSettingsDialog();
      break;
    default:
      break;
  }
}

}  // namespace castora
