/*
 * Tests the setting menu from both ends: the popup built from the current settings, and what a
 * chosen command does to those settings, the settings file, a running session and the main dialog.
 * Show captures the popup in a recording view, while Command sends one id through
 * OnSettingMenuEvent with recording targets. The settings are globals, so a test calls
 * LoadSettings before it looks at the menu, and again after a change to the file when it wants to
 * see what the file now yields.
 */
#include "shell/settings_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <optional>
#include <vector>

#include "platform/window_messages.h"
#include "tests/support/settings_fixture.h"

using namespace castora;
using castora::testing::RecordingSession;

namespace {

class RecordingMenuView : public SettingMenuView {
 public:
  void TrackPopupAtPointer(const SettingMenuItem& popup) override { shown.push_back(popup); }
  std::vector<SettingMenuItem> shown;
};

// Each call returns at once instead of opening a window, so a command runs to its end and the test
// then reads the counters and texts.
class RecordingDialogs : public SettingMenuDialogs {
 public:
  void OpenAboutDialog() override { ++about; }
  void OpenSettingsDialog() override { ++settings; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
  int about = 0;
  int settings = 0;
  std::vector<std::string> messages;
};

class SettingsMenuTest : public castora::testing::SettingsFixture {
 protected:
  // Returns a copy, since the view ends with this call. A popup kept by a test is therefore a
  // snapshot, and a later settings change needs a new Show.
  SettingMenuItem Show(MenuLanguage language = MenuLanguage::kEnglish) {
    RecordingMenuView view;
    ShowSettingMenu(view, language);
    EXPECT_EQ(view.shown.size(), 1u);
    return view.shown.front();
  }
  // Gives nullopt when the popup lacks the item. An empty optional equals neither true nor false,
  // so comparing the result with a plain bool also fails for a missing item.
  std::optional<bool> Checked(const SettingMenuItem& popup, int id) {
    const SettingMenuItem* item = FindMenuItem(popup, id);
    if (!item) return std::nullopt;
    return item->checked;
  }
  // A null session means that nothing is being shared. The main dialog and dialogs recorders
  // belong to the fixture, so their records add up over the commands of one test.
  void Command(int id, SessionSettingsHook* session = nullptr) {
    OnSettingMenuEvent(SettingMenuTargets{&mainDialog, session, &dialogs}, id);
  }
  QueueEventPoster mainDialog;
  RecordingDialogs dialogs;
};

}  // namespace

TEST_F(SettingsMenuTest, CheckMarksFollowTheSettingsFile) {
  struct Case {
    std::map<std::string, std::string> file;
    std::vector<int> checked;
  };
  // Each id listed here must be present in the popup in every case, checked or not. The hardware
  // encoder and "Auto" items are left out because they are not offered here.
  const std::vector<int> all = {ID_OPTIONS_EXTENDEDSCREEN, ID_OPTIONS_TRANSMITAUDIO,  ID_OPTIONS_MOUSE_ACC,
                                ID_ENCODEALGORITHM_X264,   ID_ENCODEALGORITHM_OPENH264,
                                ID_MIRRORMODE_MIRRORVIACAST, ID_MIRRORMODE_MIRRORVIAPIN, ID_MIRRORMODE_MIRRORVIAPIN8};
  // A key missing from the file takes its default: the empty file gives audio, mouse, x264 and
  // Cast. In the third case only Cast is turned off and neither Pin key is given, and the mode
  // becomes Pin8.
  const std::vector<Case> cases = {
      {{}, {ID_OPTIONS_TRANSMITAUDIO, ID_OPTIONS_MOUSE_ACC, ID_ENCODEALGORITHM_X264, ID_MIRRORMODE_MIRRORVIACAST}},
      {{{"CfgTransmitAudio", "0"}, {"CfgMouseAcc", "0"}, {"CfgEncodeAlgorithm_HWACC", "0"},
        {"CfgMirrorMode_ViaPin", "1"}, {"CfgMirrorMode_ViaPin8", "0"}, {"CfgMirrorMode_ViaCast", "0"}},
       {ID_ENCODEALGORITHM_X264, ID_MIRRORMODE_MIRRORVIAPIN}},
      {{{"CfgEncodeAlgorithm_X264", "0"}, {"CfgEncodeAlgorithm_OPENH264", "1"}, {"CfgMirrorMode_ViaCast", "0"}},
       {ID_OPTIONS_TRANSMITAUDIO, ID_OPTIONS_MOUSE_ACC, ID_ENCODEALGORITHM_OPENH264, ID_MIRRORMODE_MIRRORVIAPIN8}},
      // The hardware encoder chosen in the file on a system without one: its item is not
      // shown, nothing else is checked.
      {{{"CfgEncodeAlgorithm_X264", "0"}, {"CfgEncodeAlgorithm_HWMFT", "1"}},
       {ID_OPTIONS_TRANSMITAUDIO, ID_OPTIONS_MOUSE_ACC, ID_MIRRORMODE_MIRRORVIACAST}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // The order matters: the file is written, the load carries it into g_settings, and only then
    // is the popup built.
    WriteFile(cases[i].file);
    LoadSettings();
    SettingMenuItem popup = Show();
    for (int id : all) {
      bool want = std::find(cases[i].checked.begin(), cases[i].checked.end(), id) != cases[i].checked.end();
      EXPECT_EQ(Checked(popup, id), want) << id;
    }
    // "Auto" would switch a GPU path this program does not have: never offered, whatever
    // the file says.
    EXPECT_EQ(FindMenuItem(popup, ID_DXVAINTEL_AUTO), nullptr);
    EXPECT_EQ(FindMenuItem(Show(MenuLanguage::kChinese), ID_DXVAINTEL_AUTO), nullptr);
  }
  // The extended-screen toggle is not stored: a command shows it, a load clears it.
  Command(ID_OPTIONS_EXTENDEDSCREEN);
  EXPECT_EQ(Checked(Show(), ID_OPTIONS_EXTENDEDSCREEN), true);
  LoadSettings();
  EXPECT_EQ(Checked(Show(), ID_OPTIONS_EXTENDEDSCREEN), false);
}

TEST_F(SettingsMenuTest, HwMftOnlyWithAHardwareEncoderOpenH264OnlyWithItsLibrary) {
  LoadSettings();
  EXPECT_EQ(g_settings.hwMftPresent, 0);  // this system has no hardware encoder transform
  SettingMenuItem popup = Show();
  EXPECT_EQ(FindMenuItem(popup, ID_ENCODEALGORITHM_HWMFT), nullptr);
  EXPECT_NE(FindMenuItem(popup, ID_ENCODEALGORITHM_OPENH264), nullptr);

  // Where one exists, the item is offered and checked as the file says.
  WriteFile({{"CfgEncodeAlgorithm_X264", "0"}, {"CfgEncodeAlgorithm_HWMFT", "1"}});
  LoadSettings();
  // Raised by hand to play a system that has the transform. It has to follow the load, because a
  // load sets the flag anew: after the next one the item is gone again.
  g_settings.hwMftPresent = 1;
  popup = Show();
  ASSERT_NE(FindMenuItem(popup, ID_ENCODEALGORITHM_HWMFT), nullptr);
  EXPECT_EQ(Checked(popup, ID_ENCODEALGORITHM_HWMFT), true);
  EXPECT_EQ(Checked(popup, ID_ENCODEALGORITHM_X264), false);
  WriteFile({});

  // A library name that does not exist plays a system without OpenH264, while the file still asks
  // for that encoder.
  SetOpenH264LibraryPath("libopenh264-not-here.so.0");
  WriteFile({{"CfgEncodeAlgorithm_X264", "0"}, {"CfgEncodeAlgorithm_OPENH264", "1"}});
  LoadSettings();
  popup = Show();
  EXPECT_EQ(FindMenuItem(popup, ID_ENCODEALGORITHM_OPENH264), nullptr);
  EXPECT_EQ(FindMenuItem(popup, ID_ENCODEALGORITHM_HWMFT), nullptr);
  EXPECT_EQ(Checked(popup, ID_ENCODEALGORITHM_X264), true);  // x264 is used; the file still says OpenH264
  // The fallback to x264 must not be written back, or the choice would be lost once the library is
  // available again.
  EXPECT_EQ(Key("CfgEncodeAlgorithm_OPENH264"), "1");
}

TEST_F(SettingsMenuTest, BothLanguagesCarryTheSameCommands) {
  LoadSettings();
  SettingMenuItem en = Show(MenuLanguage::kEnglish);
  SettingMenuItem zh = Show(MenuLanguage::kChinese);
  EXPECT_EQ(FindMenuItem(en, ID_MIRRORMODE_MIRRORVIAPIN8)->text, "Mirror via Pin8");
  EXPECT_EQ(FindMenuItem(en, ID_MENU_EXIT)->text, "Exit");
  EXPECT_EQ(FindMenuItem(zh, ID_MENU_EXIT)->text, "退出");
  // The walk also covers ids that neither menu has. Presence is asserted equal first, so an item
  // found in the English popup can be dereferenced in the Chinese one too.
  for (int id = kFirstMenuCommand; id <= kLastMenuCommand; ++id) {
    ASSERT_EQ(FindMenuItem(en, id) != nullptr, FindMenuItem(zh, id) != nullptr) << id;
    if (FindMenuItem(en, id)) {
      EXPECT_EQ(FindMenuItem(en, id)->checked, FindMenuItem(zh, id)->checked);
    }
  }
  // Top level: the Options submenu, a separator, then About, Settings, Manage, Exit.
  ASSERT_EQ(en.items.size(), 6u);
  EXPECT_TRUE(en.items[1].separator);
  EXPECT_EQ(en.items[2].id, ID_POPUP_ABOUT);
  EXPECT_EQ(en.items[5].id, ID_MENU_EXIT);
}

TEST_F(SettingsMenuTest, ChoosingTheCheckedEncoderWritesAndRestartsNothing) {
  LoadSettings();
  // Loading creates no file, so one that exists later in this test was written by a command.
  ASSERT_FALSE(FileExists());
  RecordingSession sharing;
  // x264 is already the default encoder, so this choice changes nothing.
  Command(ID_ENCODEALGORITHM_X264, &sharing);
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(sharing.restarts, 0);

  // A real change writes all three encoder keys, leaving just one at 1 (here 0, 1, 0), and
  // restarts the stream once. Repeating it leaves the count at 1, and going back to x264 makes it
  // 2.
  Command(ID_ENCODEALGORITHM_OPENH264, &sharing);
  EXPECT_EQ(sharing.restarts, 1);
  EXPECT_EQ(g_settings.encoderKind, kEncoderOpenH264);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_X264"), "0");
  EXPECT_EQ(Key("CfgEncodeAlgorithm_OPENH264"), "1");
  EXPECT_EQ(Key("CfgEncodeAlgorithm_HWMFT"), "0");
  Command(ID_ENCODEALGORITHM_OPENH264, &sharing);
  EXPECT_EQ(sharing.restarts, 1);
  Command(ID_ENCODEALGORITHM_X264, &sharing);
  EXPECT_EQ(sharing.restarts, 2);
  EXPECT_EQ(g_settings.encoderKind, kEncoderX264);
  EXPECT_EQ(Key("CfgEncodeAlgorithm_X264"), "1");
}

TEST_F(SettingsMenuTest, OptionTogglesWriteTheirKeyAndRestartARunningStream) {
  struct Case {
    int id;
    const char* key;
    // Points at the live setting, so the loop can compare the value in memory with the key in the
    // file after each command.
    std::atomic<int>* value;
  };
  const Case cases[] = {
      {ID_OPTIONS_TRANSMITAUDIO, "CfgTransmitAudio", &g_settings.transmitAudio},
      {ID_OPTIONS_MOUSE_ACC, "CfgMouseAcc", &g_settings.lowLatencyMouse},
      {ID_DXVAINTEL_AUTO, "CfgEncodeAlgorithm_HWACC", &g_settings.hwAcceleration},
  };
  LoadSettings();
  // Each round toggles its option from 1 to 0 and back to 1, with a new session so that the
  // restart count begins at 0. The "Auto" command still works when sent directly, although the
  // popup does not offer it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    RecordingSession sharing;
    ASSERT_EQ(c.value->load(), 1);
    Command(c.id, &sharing);
    EXPECT_EQ(c.value->load(), 0);
    EXPECT_EQ(Key(c.key), "0");
    EXPECT_EQ(sharing.restarts, 1);
    Command(c.id, &sharing);
    EXPECT_EQ(c.value->load(), 1);
    EXPECT_EQ(Key(c.key), "1");
    EXPECT_EQ(sharing.restarts, 2);
  }
  // Without a session the values still change and are written.
  Command(ID_OPTIONS_TRANSMITAUDIO, nullptr);
  // The loop left audio at 1, so a single further command brings it to 0.
  EXPECT_EQ(Key("CfgTransmitAudio"), "0");
  EXPECT_TRUE(mainDialog.History().empty());
}

TEST_F(SettingsMenuTest, TracesOnlyUnderTheMainDialogSwitch) {
  LoadSettings();
  // Cleared after the load, so that only text traced by the commands is compared.
  traces_.clear();
  g_trace.mainDlgWndProc = 0;
  Command(ID_OPTIONS_TRANSMITAUDIO);
  EXPECT_EQ(traces_, "");
  g_trace.mainDlgWndProc = 1;
  Command(ID_OPTIONS_TRANSMITAUDIO);
  Command(ID_MIRRORMODE_MIRRORVIAPIN8);
  // With the switch on, each command adds one line holding its symbolic name, in the order sent;
  // the command sent with the switch off left nothing.
  EXPECT_EQ(traces_, "OnSettingMenuEvent ID_OPTIONS_TRANSMITAUDIO\nOnSettingMenuEvent ID_MIRRORMODE_MIRRORVIAPIN8\n");
}

TEST_F(SettingsMenuTest, ExtendedScreenDrivesTheRequestAndRestartsTheStream) {
  LoadSettings();
  RecordingSession sharing;
  Command(ID_OPTIONS_EXTENDEDSCREEN, &sharing);
  // Toggle and request move together, from 0 to 1 and back to 0, and each step restarts the stream
  // once.
  EXPECT_EQ(g_settings.extendedScreenToggle, 1);
  EXPECT_EQ(g_settings.extendedScreenRequest, 1);
  EXPECT_EQ(sharing.restarts, 1);
  Command(ID_OPTIONS_EXTENDEDSCREEN, &sharing);
  EXPECT_EQ(g_settings.extendedScreenToggle, 0);
  EXPECT_EQ(g_settings.extendedScreenRequest, 0);
  EXPECT_EQ(sharing.restarts, 2);
  EXPECT_FALSE(FileExists());  // never stored
  EXPECT_TRUE(mainDialog.History().empty());  // no message box, no exit
  EXPECT_TRUE(dialogs.messages.empty());
}

// Where the extended screen needs the virtual-monitor driver and its device did not
// open, the menu does not offer it, and the command (should it come) neither turns it on
// nor ends the program; turning it off still works.
TEST_F(SettingsMenuTest, ExtendedScreenWithoutItsDriverIsNotOfferedAndNeverEndsTheProgram) {
  LoadSettings();
  // Shows that the item is offered while the flag is clear, so its absence below is due to the
  // flag alone.
  EXPECT_NE(FindMenuItem(Show(), ID_OPTIONS_EXTENDEDSCREEN), nullptr);
  g_settings.extendedScreenUnavailable = 1;
  EXPECT_EQ(FindMenuItem(Show(), ID_OPTIONS_EXTENDEDSCREEN), nullptr);
  EXPECT_EQ(FindMenuItem(Show(MenuLanguage::kChinese), ID_OPTIONS_EXTENDEDSCREEN), nullptr);

  RecordingSession sharing;
  // Starts at 0 so that a command asking for the program's end would show as 1.
  g_exitOnClose = 0;
  Command(ID_OPTIONS_EXTENDEDSCREEN, &sharing);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(g_exitOnClose, 0);
  EXPECT_TRUE(mainDialog.History().empty());
  EXPECT_EQ(g_settings.extendedScreenToggle, 0);
  EXPECT_EQ(g_settings.extendedScreenRequest, 0);
  EXPECT_EQ(sharing.restarts, 0);

  // Set directly, since the command refuses to turn it on while the flag is set.
  g_settings.extendedScreenToggle = 1;  // on already: turning it off works
  Command(ID_OPTIONS_EXTENDEDSCREEN, &sharing);
  EXPECT_EQ(g_settings.extendedScreenToggle, 0);
  EXPECT_EQ(sharing.restarts, 1);
  // g_settings outlives this test, so the flag is put back for whatever runs next.
  g_settings.extendedScreenUnavailable = 0;
}

TEST_F(SettingsMenuTest, MirrorModeChangeRebuildsIntoTheNewLayout) {
  LoadSettings();  // no file: Cast
  RecordingSession connected;
  // Starts at 1 so that the 0 expected below proves the command cleared it: 1 means that closing
  // the main dialog ends the program, 0 that the dialog is rebuilt.
  g_exitOnClose = 1;
  Command(ID_MIRRORMODE_MIRRORVIAPIN8, &connected);
  // The main dialog closes (its teardown ends the session) and is rebuilt, not ended.
  EXPECT_EQ(mainDialog.History(), (std::vector<PostedEvent>{{WM_CLOSE_MESSAGE, 0, 0}}));
  EXPECT_EQ(g_exitOnClose, 0);
  EXPECT_EQ(connected.restarts, 0);
  // The three mode keys are written together, with only the chosen one at 1, so a later load finds
  // a single mode.
  EXPECT_EQ(Key("CfgMirrorMode_ViaPin"), "0");
  EXPECT_EQ(Key("CfgMirrorMode_ViaPin8"), "1");
  EXPECT_EQ(Key("CfgMirrorMode_ViaCast"), "0");
  LoadSettings();  // what the rebuilt dialog reads
  EXPECT_EQ(g_settings.mirrorMode, kMirrorViaPin8);

  // The same mode again still rebuilds.
  g_exitOnClose = 1;
  Command(ID_MIRRORMODE_MIRRORVIAPIN8);
  EXPECT_EQ(mainDialog.History().size(), 2u);
  EXPECT_EQ(g_exitOnClose, 0);

  Command(ID_MIRRORMODE_MIRRORVIAPIN);
  // Reloading checks the whole way through the file, from the keys the command wrote to the mode
  // read from them.
  LoadSettings();
  EXPECT_EQ(g_settings.mirrorMode, kMirrorViaPin6);
  Command(ID_MIRRORMODE_MIRRORVIACAST);
  LoadSettings();
  EXPECT_EQ(g_settings.mirrorMode, kMirrorViaCast);
}

TEST_F(SettingsMenuTest, DialogExitAndUnknownCommands) {
  LoadSettings();
  // Set to 1 so that the last check shows that none of the commands in this test cleared it.
  g_exitOnClose = 1;
  Command(ID_POPUP_ABOUT);
  Command(ID_POPUP_ABOUT);
  Command(ID_MENU_SETTINGS);
  EXPECT_EQ(dialogs.about, 2);
  EXPECT_EQ(dialogs.settings, 1);
  EXPECT_TRUE(mainDialog.History().empty());

  // These ids, among them 0 and 40000, must pass without closing the main dialog or creating a
  // settings file.
  for (int id : std::vector<int>{32775, 32784, 32785, 32787, 32789, 32790, ID_MENU_MANAGE, ID_SEARCH_IP, 0, 40000})
    Command(id);
  EXPECT_TRUE(mainDialog.History().empty());
  EXPECT_FALSE(FileExists());

  // Exit posts the same close message as a mirror-mode change. Only g_exitOnClose tells them
  // apart: it is 1 here and 0 there.
  Command(ID_MENU_EXIT);
  EXPECT_EQ(mainDialog.History(), (std::vector<PostedEvent>{{WM_CLOSE_MESSAGE, 0, 0}}));
  EXPECT_EQ(g_exitOnClose, 1);  // the program ends
}
