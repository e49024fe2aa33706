// The Win32 dialogs and the settings popup under Wine, on the test runner's X display:
// the Settings dialog writing the settings file, About's gestures, Debug and Info, the
// popup's check marks and its tracking at the pointer, and pictures of each in English
// and Chinese (saved as PNG files in the run's temporary folder).
#include "ui/dialogs/win32/windows_api.h"  // first: before anything that brings windows.h

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/wide_text.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_menu.h"
#include "shell/settings_store.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/win/window_screenshot.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/win32/dialog_hooks.h"
#include "ui/dialogs/win32/dialog_windows.h"
#include "ui/dialogs/win32/setting_menu_popup.h"
#include "win32_ui_test_support.h"

using namespace castora;
using namespace castora::testing;
using namespace castora::test;
using castora::win::AboutDialogWindow;
using castora::win::DialogHooks;
using castora::win::SettingMenuPopup;
using castora::win::Win32DialogWindow;

namespace {

// Runs the real dialogs through DialogHooks, feeds them window messages or real mouse and key
// input, and checks the control texts, the settings file and the calls that come back.
// FakeMainDialog plays the main dialog: it hands out fixed answers and records rebuild requests,
// posted messages and menu commands. The fixture creates its owner window first and a fresh
// DialogHooks after it, and takes them down in the opposite order. Settings, trace flags and the
// character forwarding flag are globals shared with the dialogs, so tests set or read them
// directly. The popup tests start a watcher before showing the menu, because tracking a menu holds
// the calling thread until the menu closes.
class FakeMainDialog : public MainDialogAccess {
 public:
  NativeWindow Window() override { return owner; }
  EventPoster* Poster() override { return &poster; }
  SessionSettingsHook* Session() override { return &session; }
  // Besides counting, this clears g_exitOnClose and posts the close message into the recording
  // queue. The close box test checks all three effects, so they have to stay together.
  void RequestRebuild() override {
    ++rebuilds;
    g_exitOnClose = 0;
    poster.Post(WM_CLOSE_MESSAGE, 0, 0);
  }
  // About joins these three numbers with dots, which is where the "1.0.7" expected by the About
  // test comes from.
  void RequiredVersion(int* major, int* minor, int* build) override {
    *major = 1;
    *minor = 0;
    *build = 7;
  }
  std::string ReceiverVersionText() override { return receiverVersion; }
  void Command(int commandId) override { commands.push_back(commandId); }
  uint32_t SentFrameCounter() override { return 0; }

  // Set by the fixture's SetUp and destroyed by its TearDown; this class only hands it out.
  HWND owner = nullptr;
  QueueEventPoster poster;
  RecordingSession session;
  // About shows this default as "InValid". A test that wants a real version has to change it
  // before opening the dialog, since a dialog already open keeps its text.
  std::string receiverVersion = "0.0.0";
  int rebuilds = 0;
  std::vector<int> commands;
};

// The main dialog's stand-in window: owner of the popup.
HWND CreateOwnerWindow() {
  // STATIC is a system window class, so nothing has to be registered. The window covers x 40 to
  // 240 and y 40 to 120, well away from the points where the popup tests click.
  HWND window = CreateWindowExW(0, L"STATIC", L"main dialog", WS_POPUP | WS_VISIBLE | WS_BORDER, 40, 40, 200, 80,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  return window;
}

class Win32DialogsTest : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    LoadSettings();
    SetUiLanguage(UiLanguage::English);
    // The owner has to exist before any dialog or popup asks Window() for it.
    mainDialog.owner = CreateOwnerWindow();
    hooks = std::make_unique<DialogHooks>();
  }
  void TearDown() override {
    // Dropping the hooks closes the dialogs still open, so this comes before their owner window is
    // destroyed. The short pump then handles the messages left over from both.
    hooks.reset();
    DestroyWindow(mainDialog.owner);
    Pump(50);
    SetUiLanguage(UiLanguage::English);
    SettingsFixture::TearDown();
  }
  // Takes the same route as a choice in the settings menu: the hooks get the command id and decide
  // which dialog to open.
  void Menu(int id) { hooks->OnSettingMenuEvent(mainDialog, id); }
  static HWND Control(const Win32DialogWindow* w, int id) { return GetDlgItem(w->Handle(), id); }
  // Empties the field, then sends one WM_CHAR for each character. The edit control filters typed
  // characters but not text set with SetWindowTextW, so only this way is a digits-only field
  // really tested. Each char is passed on as one character code, so keys must be plain ASCII.
  static void Type(HWND edit, const std::string& keys) {
    SetWindowTextW(edit, L"");
    for (char c : keys) SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(c), 0);
  }
  // BM_CLICK is sent, not posted: the dialog has handled the button's command when this returns,
  // and the next line can check the result. If the button closes the dialog, w must not be used
  // afterwards.
  static void Click(const Win32DialogWindow* w, int id) { SendMessageW(Control(w, id), BM_CLICK, 0, 0); }
  // A null window counts as not visible, so callers need no check of their own.
  static bool Visible(const Win32DialogWindow* w) { return w && IsWindowVisible(w->Handle()); }

  FakeMainDialog mainDialog;
  std::unique_ptr<DialogHooks> hooks;
};

}  // namespace

TEST_F(Win32DialogsTest, SettingsCloseBoxStoresEveryFieldAndRebuilds) {
  Menu(ID_MENU_SETTINGS);
  auto* w = hooks->Settings();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(Visible(w));
  // Character forwarding is off while a dialog is open, and back on once it has closed.
  EXPECT_EQ(g_charForwarding, 0);
  Menu(ID_MENU_SETTINGS);  // one at a time
  // The second command keeps the existing window: the pointer is the same, not just another
  // Settings dialog.
  EXPECT_EQ(hooks->Settings(), w);
  EXPECT_EQ(w->Text(settings_dlg::IDC_QUERY_SERVER_PORT), "10022");

  // The port field takes digits only; the stored port is cut to five, the time-out to three.
  Type(Control(w, settings_dlg::IDC_QUERY_SERVER_PORT), "6a5-4 3x21");
  // The letters, the dash and the space are dropped and six digits remain. The field itself
  // accepts all six; the cut to five happens only when the value is stored.
  EXPECT_EQ(w->Text(settings_dlg::IDC_QUERY_SERVER_PORT), "654321");
  Type(Control(w, settings_dlg::IDC_QUERY_SERVER_IP), "127.0.0.1");
  Type(Control(w, settings_dlg::IDC_CONNECTING_IP), "10.1.1.1");
  Type(Control(w, settings_dlg::IDC_REV_MIRROR_IP), "10.1.1.2");
  Type(Control(w, settings_dlg::IDC_TIMEOUT), "4567");
  Click(w, settings_dlg::IDC_AUTO_ENABLE);
  EXPECT_EQ(g_settings.autoCntRevMEnable, 1);  // stored at once
  // Sent, so the whole closing sequence has run when the call returns. From here on w is stale and
  // the dialog is reached through hooks->Settings() again.
  SendMessageW(w->Handle(), WM_CLOSE, 0, 0);   // the close box

  EXPECT_EQ(hooks->Settings(), nullptr);  // forgotten at once
  EXPECT_EQ(mainDialog.rebuilds, 1);
  // The whole history is compared, so a second rebuild request or any other posted message would
  // fail here.
  EXPECT_EQ(mainDialog.poster.History(), (std::vector<PostedEvent>{{WM_CLOSE_MESSAGE, 0, 0}}));
  EXPECT_EQ(g_exitOnClose, 0);
  EXPECT_EQ(g_charForwarding, 1);
  EXPECT_EQ(Key("QueryServerIP"), "127.0.0.1");
  // The cuts keep the leading digits: "654321" is stored as "65432" and, below, "4567" as "456".
  EXPECT_EQ(Key("QueryServerPort"), "65432");
  EXPECT_EQ(Key("AutoCntingIP"), "10.1.1.1");
  EXPECT_EQ(Key("AutoRevMirrorIP"), "10.1.1.2");
  EXPECT_EQ(Key("PingTOut"), "456");
  EXPECT_EQ(Key("AutoCntRevMEnable"), "1");
  // The settings in memory get the shortened port too, without a reload.
  EXPECT_EQ(g_settings.queryServerPort, 65432);

  // The rebuilt main dialog loads the settings again.
  LoadSettings();
  // Comes from the file just written, which proves the round trip and not only the write.
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 456);
  Menu(ID_MENU_SETTINGS);  // a new one opens after the old one went
  ASSERT_NE(hooks->Settings(), nullptr);
  EXPECT_EQ(hooks->Settings()->Text(settings_dlg::IDC_TIMEOUT), "456");
  // The button leads to the same end as the close box, including a rebuild request, although no
  // field was changed this time.
  Click(hooks->Settings(), IDOK);  // Exit
  EXPECT_EQ(hooks->Settings(), nullptr);
  EXPECT_EQ(mainDialog.rebuilds, 2);
}

TEST_F(Win32DialogsTest, TwoAboutCommandsOpenTwoDialogs) {
  Menu(ID_POPUP_ABOUT);
  // The hooks hand out only the newest About window, so the pointer to the first has to be kept
  // before the second opens.
  AboutDialogWindow* first = hooks->About();
  mainDialog.receiverVersion = "3.2.1";
  Menu(ID_POPUP_ABOUT);
  AboutDialogWindow* second = hooks->About();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, first);
  EXPECT_TRUE(Visible(first));
  EXPECT_TRUE(Visible(second));
  // Checked after receiverVersion has changed: the first dialog still shows what it read when it
  // opened.
  EXPECT_EQ(first->Text(about_dlg::IDC_RECEIVER_VERSION), "InValid");
  EXPECT_EQ(second->Text(about_dlg::IDC_RECEIVER_VERSION), "3.2.1");
  EXPECT_EQ(first->Text(about_dlg::IDC_CASTORA_VERSION), "1.0.7");
  EXPECT_EQ(g_charForwarding, 0);
  Click(first, IDOK);
  // Closing the older dialog must not make the hooks forget the newer one.
  EXPECT_EQ(hooks->About(), second);
  SendMessageW(second->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(hooks->About(), nullptr);
  EXPECT_EQ(g_charForwarding, 1);
}

TEST_F(Win32DialogsTest, AboutIconGesturesOpenDebugAndInfo) {
  struct Case {
    int dx;  // from the icon's centre
    // The third flag is the left Alt: alone it opens Info here, as the held left Alt key does in
    // the next test. All three flags together open Debug.
    LeftModifierKeys keys;
    bool debug, info;
  };
  const Case cases[] = {
      {0, {false, false, true}, false, true},
      {0, {true, true, true}, true, false},
      {0, {false, false, false}, false, false},
      {60, {false, false, true}, false, false},  // beside the icon
      {60, {true, true, true}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    Menu(ID_POPUP_ABOUT);
    AboutDialogWindow* about = hooks->About();
    ASSERT_NE(about, nullptr);
    const ClickArea icon = about->IconRect();
    // The handler is called directly with a point and key state, so this test depends on neither
    // the pointer nor the keyboard. The offset moves the point sideways only; 60 from the centre
    // lands outside the icon.
    about->OnDoubleClick(ClickPoint{(icon.left + icon.right) / 2 + c.dx, (icon.top + icon.bottom) / 2}, c.keys);
    Pump(20);
    EXPECT_EQ(hooks->Debug() != nullptr, c.debug);
    EXPECT_EQ(hooks->Info() != nullptr, c.info);
    EXPECT_EQ(hooks->About() == nullptr, c.debug || c.info);  // About gives way to what it opens
    // At most one of Debug and Info is open, and About only if neither opened. Closing whatever is
    // left lets the next case start with no dialog.
    if (hooks->Debug()) hooks->Debug()->Destroy();
    if (hooks->Info()) hooks->Info()->Destroy();
    if (hooks->About()) hooks->About()->Destroy();
  }
}

TEST_F(Win32DialogsTest, RealDoubleClickOnTheIconReadsTheLeftAlt) {
  auto doubleClickIcon = [&](WORD held) {
    Menu(ID_POPUP_ABOUT);
    AboutDialogWindow* about = hooks->About();
    EXPECT_NE(about, nullptr);
    if (!about) return;
    // Gives the new dialog time to be placed and drawn before its screen position is read and
    // clicked.
    Pump(100);
    RECT icon{};
    // Screen coordinates, as ClickAt needs them, unlike the previous test, which takes the icon's
    // rectangle from the dialog itself.
    GetWindowRect(GetDlgItem(about->Handle(), about_dlg::IDC_ICON), &icon);
    const POINT at = Centre(icon);
    PressKey(held, true);
    ClickAt(at.x, at.y, 2);
    // Another key before the Alt goes up: Alt pressed and released alone would enter the
    // window's keyboard menu.
    PressKey(VK_SHIFT, true);
    PressKey(VK_SHIFT, false);
    PressKey(held, false);
    // For the right Alt this waits the full 1.5 seconds, and that wait is what shows that nothing
    // opens. For the left Alt it ends as soon as Info exists.
    PumpUntil([&] { return hooks->Info() != nullptr; }, 1500);
  };

  doubleClickIcon(VK_RMENU);  // the right-hand Alt opens nothing
  EXPECT_EQ(hooks->Info(), nullptr);
  ASSERT_NE(hooks->About(), nullptr);
  // The right Alt left About open; it is closed so that the second round works on a new one.
  hooks->About()->Destroy();

  doubleClickIcon(VK_LMENU);
  EXPECT_NE(hooks->Info(), nullptr);
  EXPECT_EQ(hooks->About(), nullptr);
}

TEST_F(Win32DialogsTest, DebugBoxesAreLiveAndInfoTicks) {
  hooks->OpenDebugDialog();
  auto* debug = hooks->Debug();
  ASSERT_NE(debug, nullptr);
  // The boxes show the trace flags' present values: 1007 and 1012 start checked, 1005 does not.
  EXPECT_TRUE(debug->IsChecked(1007));  // "Thread SampleDestop"
  EXPECT_TRUE(debug->IsChecked(1012));  // "Ignore Version"
  EXPECT_FALSE(debug->IsChecked(1005));
  EXPECT_EQ(WindowText(Control(debug, 1007)), "Thread SampleDestop");
  Click(debug, 1005);
  // The flag changes with the click itself; no OK or closing is needed.
  EXPECT_EQ(g_trace.mainDlgWndProc, 1);
  Click(debug, 1012);
  EXPECT_EQ(g_trace.ignoreVersion, 0);
  hooks->OpenDebugDialog();
  // Unlike About, Debug exists once: opening it again gives the same window.
  EXPECT_EQ(hooks->Debug(), debug);
  SendMessageW(debug->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(hooks->Debug(), nullptr);
  EXPECT_EQ(g_charForwarding, 1);

  uint32_t now = 50'000'000;
  uint32_t frames = 0;
  // The counter and the clock are local variables captured by reference, so the test can move them
  // while the dialog runs. Info is closed below, before they go out of scope.
  hooks->SetInfoSources(InfoSources{[&] { return frames; }, [] { return 2; }, [] { return 2; }, [&] { return now; }});
  hooks->OpenInfoDialog();
  auto* info = hooks->Info();
  ASSERT_NE(info, nullptr);
  // 30 more frames while the clock moves on 1000 ms makes 30 frames a second. The pump below waits
  // for a timer tick to pick both up.
  frames = 30;
  now += 1000;
  EXPECT_TRUE(PumpUntil([&] { return info->Text(info_dlg::IDC_FRAMES_PER_SEC) == "30"; }, 3000));
  EXPECT_EQ(info->Text(info_dlg::IDC_VIDEO_PATH), "SW");
  EXPECT_EQ(info->Text(info_dlg::IDC_QUEUE_COUNT), "2");
  EXPECT_FALSE(IsWindowVisible(Control(info, info_dlg::IDC_D3D11)));
  // Ticks at the same time of day leave the rate alone.
  frames = 60;
  // Long enough for further ticks. The counter has risen by 30 but the clock has not moved, so
  // there is no elapsed time to divide by and the shown rate must stay at 30.
  Pump(700);
  EXPECT_EQ(info->Text(info_dlg::IDC_FRAMES_PER_SEC), "30");
  Click(info, IDOK);
  EXPECT_EQ(hooks->Info(), nullptr);
}

TEST_F(Win32DialogsTest, PopupCheckMarksFollowTheSettings) {
  struct Case {
    const char* name;
    std::function<void(SettingsValues&)> set;
    std::vector<int> checked;  // every other item unchecked
  };
  const Case cases[] = {
      {"nothing chosen", [](SettingsValues&) {}, {}},
      {"pin6 x264 audio",
       [](SettingsValues& s) {
         s.mirrorMode = kMirrorViaPin6;
         s.x264Chosen = 1;
         s.transmitAudio = 1;
       },
       {ID_MIRRORMODE_MIRRORVIAPIN, ID_ENCODEALGORITHM_X264, ID_OPTIONS_TRANSMITAUDIO}},
      {"pin8 openh264 mouse (auto on, not offered)",
       [](SettingsValues& s) {
         s.mirrorMode = kMirrorViaPin8;
         s.openH264Chosen = 1;
         s.lowLatencyMouse = 1;
         // Switched on, yet its item ID_DXVAINTEL_AUTO is not among the checked ones, because the
         // menu does not offer it. The loop below then expects the real menu to lack it too.
         s.hwAcceleration = 1;
       },
       {ID_MIRRORMODE_MIRRORVIAPIN8, ID_ENCODEALGORITHM_OPENH264, ID_OPTIONS_MOUSE_ACC}},
      {"cast extended hwmft",
       [](SettingsValues& s) {
         s.mirrorMode = kMirrorViaCast;
         s.extendedScreenToggle = 1;
         // Needed along with hwMftChosen: without the encoder present the menu has no hwMFT item
         // that could carry a mark.
         s.hwMftPresent = 1;
         s.hwMftChosen = 1;
       },
       {ID_MIRRORMODE_MIRRORVIACAST, ID_OPTIONS_EXTENDEDSCREEN, ID_ENCODEALGORITHM_HWMFT}},
  };
  const int options[] = {ID_OPTIONS_EXTENDEDSCREEN,   ID_OPTIONS_TRANSMITAUDIO,    ID_OPTIONS_MOUSE_ACC,
                         ID_ENCODEALGORITHM_X264,     ID_ENCODEALGORITHM_OPENH264, ID_ENCODEALGORITHM_HWMFT,
                         ID_DXVAINTEL_AUTO,           ID_MIRRORMODE_MIRRORVIACAST, ID_MIRRORMODE_MIRRORVIAPIN,
                         ID_MIRRORMODE_MIRRORVIAPIN8};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_settings.ResetToInitial();
    // A reference to the global, not a copy: the menu model and the popups read g_settings, so the
    // case's changes must land there.
    SettingsValues& s = g_settings;  // nothing checked unless the case sets it
    // Matches none of the mirror modes, so no mode is checked. The reset values alone would not
    // guarantee that nothing is checked.
    s.mirrorMode = -1;
    s.extendedScreenToggle = s.transmitAudio = s.lowLatencyMouse = 0;
    s.x264Chosen = s.openH264Chosen = s.hwMftChosen = s.hwAcceleration = 0;
    c.set(s);
    // Built after the case has set its values, since they decide which items exist. One language
    // is enough: only the ids are looked up, and both languages' popups are compared with it.
    const SettingMenuItem model = BuildSettingMenu(MenuLanguage::kEnglish);
    for (MenuLanguage language : {MenuLanguage::kEnglish, MenuLanguage::kChinese}) {
      SettingMenuPopup popup(language);
      ASSERT_NE(popup.Popup(), nullptr);
      for (int id : options) {
        SCOPED_TRACE(id);
        const UINT state = GetMenuState(popup.Popup(), static_cast<UINT>(id), MF_BYCOMMAND);
        const bool present = FindMenuItem(model, id) != nullptr;
        // GetMenuState answers -1 for an id the menu does not have. This must be settled before
        // MF_CHECKED is tested, as -1 has every bit set and would pass for a checked item.
        ASSERT_EQ(state != static_cast<UINT>(-1), present);
        if (!present) continue;
        // Items outside the case's list must be unchecked, so a mark too many fails just like a
        // missing one.
        const bool expected = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
        EXPECT_EQ((state & MF_CHECKED) != 0, expected);
      }
    }
  }

  // "hwMFT" only where the system has the hardware encoder; "OpenH264" only with its library.
  g_settings.ResetToInitial();
  g_settings.hwMftPresent = 0;
  g_settings.openH264Missing = 1;
  SettingMenuPopup without(MenuLanguage::kEnglish);
  EXPECT_EQ(GetMenuState(without.Popup(), ID_ENCODEALGORITHM_HWMFT, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuState(without.Popup(), ID_ENCODEALGORITHM_OPENH264, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_NE(GetMenuState(without.Popup(), ID_ENCODEALGORITHM_X264, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(Win32DialogsTest, PopupTracksAtThePointerAndHandsBackTheChoice) {
  const POINT pointer{600, 650};
  RECT shownAt{};
  // Clicks "Settings" in the popup once it shows.
  WindowWatcher choose([] { return FindProcessWindow(L"#32768"); },
                       [&](HWND popupWindow) {
                         // Lets the menu finish opening, so that its position and items are final
                         // when they are measured.
                         Sleep(200);
                         GetWindowRect(popupWindow, &shownAt);
                         // Asks the menu window for its menu handle, which is needed to find items
                         // by id.
                         HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popupWindow, MN_GETHMENU, 0, 0));
                         for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                           // An item that opens a submenu reports -1 as its id and is passed over
                           // here as well.
                           if (GetMenuItemID(menu, i) != ID_MENU_SETTINGS) continue;
                           RECT item{};
                           // With no window given, the menu's own popup is used and the rectangle
                           // comes back in screen coordinates, ready for ClickAt.
                           GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &item);
                           const POINT at = Centre(item);
                           ClickAt(at.x, at.y);
                         }
                       },
                       kShowPatienceMs);
  hooks->ShowSettingMenu(mainDialog, pointer.x, pointer.y);
  // The watcher fills shownAt, so it must have finished before the position is compared.
  choose.Join();
  EXPECT_EQ(mainDialog.commands, std::vector<int>{ID_MENU_SETTINGS});
  // The menu opens upwards and to the right: left edge at x 600, bottom edge at y 650, give or
  // take two pixels.
  EXPECT_EQ(shownAt.left, pointer.x);
  EXPECT_NEAR(shownAt.bottom, pointer.y, 2);  // bottom edge at the pointer

  // Nothing chosen (Escape): nothing handed back.
  WindowWatcher cancel([] { return FindProcessWindow(L"#32768"); },
                       [](HWND) {
                         Sleep(200);
                         PressKey(VK_ESCAPE, true);
                         PressKey(VK_ESCAPE, false);
                       },
                       kShowPatienceMs);
  hooks->ShowSettingMenu(mainDialog, pointer.x, pointer.y);
  cancel.Join();
  // Still the one command from the first half; Escape added none.
  EXPECT_EQ(mainDialog.commands.size(), 1u);
}

TEST_F(Win32DialogsTest, ScreenshotsInEnglishAndChinese) {
  const std::string folder = ScreenshotFolder();
  for (UiLanguage language : {UiLanguage::English, UiLanguage::SimplifiedChinese}) {
    const bool chinese = language == UiLanguage::SimplifiedChinese;
    const std::string suffix = chinese ? "_zh" : "_en";
    // Set before the dialogs open, so each round's windows are created in its own language.
    SetUiLanguage(language);
    Menu(ID_MENU_SETTINGS);
    Menu(ID_POPUP_ABOUT);
    hooks->OpenDebugDialog();
    hooks->OpenInfoDialog();
    hooks->OpenVersionInfoDialog(ReceiverVersions{"sys-1.0", "2.1.7", "conf-3", "admin-4", "plat-5"});
    struct Shot {
      const char* name;
      Win32DialogWindow* window;
      int textId;  // a control whose text is checked
      std::string text;
    };
    // Some texts are the same in both rounds: Debug's label stays English, and Info's button reads
    // "确定" even with English chosen. About's text follows the language, as the fake still reports
    // "0.0.0".
    const Shot shots[] = {
        {"settings", hooks->Settings(), settings_dlg::IDC_QUERY_SERVER_PORT, "10022"},
        {"about", hooks->About(), about_dlg::IDC_RECEIVER_VERSION, LoadUiString(ids::IDS_INVALID, language)},
        {"debug", hooks->Debug(), 1021, "Command Handle"},
        {"info", hooks->Info(), IDOK, "确定"},
        {"version_information", hooks->VersionInfo(), version_dlg::IDC_CHIPSET, "plat-5"},
    };
    for (const Shot& s : shots) {
      SCOPED_TRACE(std::string(s.name) + suffix);
      ASSERT_NE(s.window, nullptr);
      ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(s.window->Handle()); }, kShowPatienceMs));
      EXPECT_EQ(WindowText(GetDlgItem(s.window->Handle(), s.textId)), s.text);
      const Picture picture = CaptureWindow(s.window->Handle());
      RECT r{};
      GetWindowRect(s.window->Handle(), &r);
      // The picture is as wide as the whole window, frame included, not just its client area.
      EXPECT_EQ(picture.width, r.right - r.left);
      EXPECT_GT(picture.width, 200);
      EXPECT_GT(picture.DistinctColours(), 3u);  // texts and frames drawn, not a blank window
      EXPECT_TRUE(SavePng(picture, folder + "dialog_" + s.name + suffix + ".png"));
      // The dialog's font draws Chinese glyphs, not empty boxes.
      const auto font = reinterpret_cast<HFONT>(SendMessageW(s.window->Handle(), WM_GETFONT, 0, 0));
      // A font without these characters draws the same box for both, so two different drawings
      // show that real glyphs are there.
      EXPECT_TRUE(DrawsDistinctGlyphs(font, L'确', L'定'));
    }
    // The Info dialog's large figures.
    const auto big = reinterpret_cast<HFONT>(
        SendMessageW(GetDlgItem(hooks->Info()->Handle(), info_dlg::IDC_FRAMES_PER_SEC), WM_GETFONT, 0, 0));
    EXPECT_TRUE(DrawsDistinctGlyphs(big, L'微', L'软'));

    // The popup, tracked at the pointer, with its Options submenu open.
    std::string lastItem;
    Picture popupPicture, optionsPicture;
    WindowWatcher shoot([] { return FindProcessWindow(L"#32768"); },
                        [&](HWND popupWindow) {
                          Sleep(300);
                          HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popupWindow, MN_GETHMENU, 0, 0));
                          wchar_t text[64] = {};
                          // By position, counting from 0, so count - 1 is the last item.
                          GetMenuStringW(menu, static_cast<UINT>(GetMenuItemCount(menu) - 1), text, 64, MF_BYPOSITION);
                          lastItem = win::Narrow(text);
                          popupPicture = CaptureWindow(popupWindow, false);
                          RECT options{};
                          GetMenuItemRect(nullptr, menu, 0, &options);
                          const POINT at = Centre(options);
                          // Only moves the pointer: hovering over item 0, Options, is enough to
                          // open its submenu.
                          SetCursorPos(at.x, at.y);
                          // At most 50 rounds of 50 ms, so about 2.5 seconds. If no submenu shows
                          // up, optionsPicture stays empty and the colour check below fails.
                          for (int i = 0; i < 50; ++i) {  // the submenu opens after a hover
                            Sleep(50);
                            if (HWND submenu = FindProcessWindow(L"#32768", nullptr, popupWindow)) {
                              Sleep(200);
                              optionsPicture = CaptureWindow(submenu, false);
                              break;
                            }
                          }
                          // Each Escape closes one level. Both are needed, or ShowSettingMenu
                          // would not return and the test would hang.
                          for (int i = 0; i < 2; ++i) {  // the submenu, then the popup
                            PressKey(VK_ESCAPE, true);
                            PressKey(VK_ESCAPE, false);
                            Sleep(100);
                          }
                        },
                        kShowPatienceMs);
    hooks->ShowSettingMenu(mainDialog, 700, 600);
    shoot.Join();
    EXPECT_EQ(lastItem, chinese ? "退出" : "Exit");
    EXPECT_GT(popupPicture.DistinctColours(), 2u);
    EXPECT_GT(optionsPicture.DistinctColours(), 2u);
    EXPECT_TRUE(SavePng(popupPicture, folder + "settings_menu" + suffix + ".png"));
    EXPECT_TRUE(SavePng(optionsPicture, folder + "settings_menu_options" + suffix + ".png"));
    NONCLIENTMETRICSW metrics{};
    // The call needs the structure's size filled in beforehand.
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    // The system's menu font, created here only for the glyph check and deleted right after it.
    HFONT menuFont = CreateFontIndirectW(&metrics.lfMenuFont);
    EXPECT_TRUE(DrawsDistinctGlyphs(menuFont, L'退', L'出'));
    DeleteObject(menuFont);

    hooks = std::make_unique<DialogHooks>();  // closes every dialog
    Pump(50);
  }
  std::printf("pictures in %s\n", folder.c_str());
}
