// The Qt windows under the test run's X display: what the hooks open, what the user's
// clicks and keys do, and a screenshot of each window in English and Chinese.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <QPointer>

#include "platform/window_messages.h"
#include "qt_test_support.h"
#include "x_test_keys.h"
#include "tests/support/settings_fixture.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/qt/dialog_hooks.h"
#include "ui/dialogs/qt/dialog_windows.h"
#include "ui/dialogs/qt/setting_menu_popup.h"

using namespace castora;
using namespace castora::testing;

namespace {

// Plays the main dialog for the hooks and records what they ask of it: rebuilds, posted events and
// menu commands. The public fields let a test change the answers between two calls.
class FakeMainDialog : public MainDialogAccess {
 public:
  NativeWindow Window() override { return nullptr; }
  EventPoster* Poster() override { return &poster; }
  SessionSettingsHook* Session() override { return &session; }
  // Clears g_exitOnClose before posting the close message, so whoever handles the message already
  // finds the flag at 0. The settings test checks both the flag and the single posted event.
  void RequestRebuild() override {
    ++rebuilds;
    g_exitOnClose = 0;
    poster.Post(WM_CLOSE_MESSAGE, 0, 0);
  }
  void RequiredVersion(int* major, int* minor, int* build) override {
    *major = 1;
    *minor = 0;
    *build = 7;
  }
  std::string ReceiverVersionText() override { return receiverVersion; }
  void Command(int commandId) override { commands.push_back(commandId); }
  uint32_t SentFrameCounter() override { return sentFrames; }

  QueueEventPoster poster;
  RecordingSession session;
  std::string receiverVersion = "0.0.0";
  uint32_t sentFrames = 0;
  int rebuilds = 0;
  std::vector<int> commands;
};

// Gives each test fresh hooks, loaded settings and English texts on top of the settings file
// fixture.
class DialogWindowsTest : public SettingsFixture {
 protected:
  void SetUp() override {
    // Comes first because LoadSettings reads what the base fixture sets up.
    SettingsFixture::SetUp();
    LoadSettings();
    SetUiLanguage(UiLanguage::English);
    hooks = std::make_unique<DialogHooks>();
  }
  void TearDown() override {
    // The hooks go first, and the pump then gives Qt time to finish with their windows before the
    // base fixture takes the settings away.
    hooks.reset();
    Pump(50);
    SetUiLanguage(UiLanguage::English);
    SettingsFixture::TearDown();
  }
  // Enters the hooks where a choice in the settings menu does, so the tests open windows by
  // command id.
  void Menu(int id) { hooks->OnSettingMenuEvent(mainDialog, id); }
  // The cast gives null when the control is missing or is no line edit, and callers use the result
  // unchecked, so the id must belong to a text field.
  static QLineEdit* Edit(QtDialogWindow* w, int id) { return qobject_cast<QLineEdit*>(w->Control(id)); }
  static QAbstractButton* Button(QtDialogWindow* w, int id) { return qobject_cast<QAbstractButton*>(w->Control(id)); }
  // Counts over Qt's top-level widgets because the hooks hand out only the About window opened
  // last.
  static int VisibleAboutWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (dynamic_cast<AboutDialogWindow*>(w) && w->isVisible()) ++n;
    return n;
  }

  FakeMainDialog mainDialog;
  std::unique_ptr<DialogHooks> hooks;
};

}  // namespace

TEST_F(DialogWindowsTest, SettingsCloseBoxStoresEveryFieldAndRebuilds) {
  Menu(ID_MENU_SETTINGS);
  SettingsDialogWindow* w = hooks->Settings();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(g_charForwarding, 0);
  Menu(ID_MENU_SETTINGS);  // one at a time
  EXPECT_EQ(hooks->Settings(), w);
  EXPECT_EQ(Edit(w, settings_dlg::IDC_QUERY_SERVER_PORT)->text(), "10022");

  // The port field takes digits only, five at most.
  QLineEdit* port = Edit(w, settings_dlg::IDC_QUERY_SERVER_PORT);
  // The field already holds the five digits of 10022, so without this the typed keys would find it
  // full.
  port->clear();
  // The letters, the dash and the space are dropped, leaving 6, 5, 4, 3, 2 and 1; the last digit
  // is one too many, which gives 65432.
  QTest::keyClicks(port, "6a5-4 3x21");
  EXPECT_EQ(port->text(), "65432");
  Edit(w, settings_dlg::IDC_QUERY_SERVER_IP)->setText("127.0.0.1");
  Edit(w, settings_dlg::IDC_CONNECTING_IP)->setText("10.1.1.1");
  Edit(w, settings_dlg::IDC_REV_MIRROR_IP)->setText("10.1.1.2");
  Edit(w, settings_dlg::IDC_TIMEOUT)->setText("4567");
  Button(w, settings_dlg::IDC_AUTO_ENABLE)->click();
  EXPECT_EQ(g_settings.autoCntRevMEnable, 1);  // stored at once
  // Turns null when Qt deletes the window. The hooks forget the window inside close(), while the
  // object itself goes later in the event loop, so the two are checked separately.
  QPointer<SettingsDialogWindow> gone(w);
  w->close();  // the close box

  EXPECT_EQ(hooks->Settings(), nullptr);  // forgotten at once
  EXPECT_TRUE(PumpUntil([&] { return gone.isNull(); }, 1000));
  EXPECT_EQ(mainDialog.rebuilds, 1);
  EXPECT_EQ(mainDialog.poster.History(), (std::vector<PostedEvent>{{WM_CLOSE_MESSAGE, 0, 0}}));
  EXPECT_EQ(g_exitOnClose, 0);
  EXPECT_EQ(g_charForwarding, 1);
  EXPECT_EQ(Key("QueryServerIP"), "127.0.0.1");
  EXPECT_EQ(Key("QueryServerPort"), "65432");
  // The typed 4567 is cut to three digits on its way to the file.
  EXPECT_EQ(Key("PingTOut"), "456");
  EXPECT_EQ(Key("AutoCntRevMEnable"), "1");
  EXPECT_EQ(g_settings.queryServerPort, 65432);

  // The rebuilt main dialog loads the settings; the session it creates takes the time-out.
  LoadSettings();
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 456);
  EXPECT_EQ(IpFieldText(g_autorevm.CntingIP), "10.1.1.1");

  Menu(ID_MENU_SETTINGS);  // a new one opens after the old one went
  ASSERT_NE(hooks->Settings(), nullptr);
  EXPECT_EQ(Edit(hooks->Settings(), settings_dlg::IDC_TIMEOUT)->text(), "456");
  // The button stores and asks for a rebuild just as the close box does, hence the second rebuild.
  Button(hooks->Settings(), IDOK)->click();  // Exit
  EXPECT_EQ(mainDialog.rebuilds, 2);
}

TEST_F(DialogWindowsTest, TwoAboutCommandsOpenTwoDialogs) {
  mainDialog.receiverVersion = "0.0.0";
  Menu(ID_POPUP_ABOUT);
  AboutDialogWindow* first = hooks->About();
  // The version is read when a dialog opens, so the first window keeps its text while the second
  // shows the new one.
  mainDialog.receiverVersion = "3.2.1";
  Menu(ID_POPUP_ABOUT);
  AboutDialogWindow* second = hooks->About();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(VisibleAboutWindows(), 2);
  EXPECT_EQ(first->Text(about_dlg::IDC_RECEIVER_VERSION), "InValid");
  EXPECT_EQ(second->Text(about_dlg::IDC_RECEIVER_VERSION), "3.2.1");
  EXPECT_EQ(first->Text(about_dlg::IDC_CASTORA_VERSION), "1.0.7");
  EXPECT_EQ(g_charForwarding, 0);
  Button(first, IDOK)->click();
  second->close();
  EXPECT_TRUE(PumpUntil([&] { return VisibleAboutWindows() == 0; }, 1000));
  EXPECT_EQ(g_charForwarding, 1);
}

// Hands the position and the keys straight to OnDoubleClick, so the state of the real keyboard
// plays no part; the next test covers that.
TEST_F(DialogWindowsTest, AboutIconGesturesOpenDebugAndInfo) {
  struct Case {
    int dx;  // from the icon's centre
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
    // The icon's rectangle is asked for only once the window is up, when its layout is settled.
    ASSERT_TRUE(PumpUntil([&] { return about->isVisible(); }, 2000));
    const ClickArea icon = about->IconRect();
    about->OnDoubleClick(ClickPoint{(icon.left + icon.right) / 2 + c.dx, (icon.top + icon.bottom) / 2}, c.keys);
    EXPECT_EQ(hooks->Debug() != nullptr, c.debug);
    EXPECT_EQ(hooks->Info() != nullptr, c.info);
    EXPECT_EQ(about->IsDestroying(), c.debug || c.info);  // About gives way to what it opens
    // The info or debug window must be closed here, or the next row would still find it open.
    // These lines use the raw About pointer and so have to come before the pump, during which a
    // closing window can be deleted.
    if (hooks->Debug()) hooks->Debug()->close();
    if (hooks->Info()) hooks->Info()->close();
    if (!about->IsDestroying()) about->close();
    Pump(20);
  }
}

TEST_F(DialogWindowsTest, RealDoubleClickReadsTheLeftAltFromTheXServer) {
  // The keys are pressed in the X server through XTEST; without that extension there is no way to
  // hold one down.
  if (!XTestKeysAvailable()) GTEST_SKIP() << "no XTEST on this display";
  // Holds a key down in the X server while Qt delivers the double click. The click itself carries
  // no modifier, so the dialog can learn of the key only by asking the server. The key is released
  // straight away, as it would otherwise stay down for the whole display. The result is a QPointer
  // because the window may be deleted during the pump.
  auto doubleClickIcon = [&](const char* held) {
    Menu(ID_POPUP_ABOUT);
    QPointer<AboutDialogWindow> about = hooks->About();
    EXPECT_TRUE(PumpUntil([&] { return about->isVisible(); }, 2000));
    SetKey(held, true);
    QTest::mouseDClick(about->Control(about_dlg::IDC_ICON), Qt::LeftButton);
    SetKey(held, false);
    Pump(20);
    return about;
  };

  // The right-hand Alt opens nothing.
  const char* rightAlt = HasKey("Alt_R") ? "Alt_R" : "ISO_Level3_Shift";
  // Some keyboard maps have no Alt_R and name the level-three shift key instead, so the test uses
  // whichever one the map has.
  QPointer<AboutDialogWindow> about = doubleClickIcon(rightAlt);
  EXPECT_EQ(hooks->Info(), nullptr);
  ASSERT_FALSE(about.isNull());
  EXPECT_FALSE(about->IsDestroying());
  about->close();

  about = doubleClickIcon("Alt_L");
  EXPECT_NE(hooks->Info(), nullptr);
  // After the 20 ms pump the window may be gone already or still be on its way out; both mean that
  // it gave way to the info window.
  EXPECT_TRUE(about.isNull() || about->IsDestroying());
}

TEST_F(DialogWindowsTest, DebugBoxesAreLiveAndInfoTicks) {
  hooks->OpenDebugDialog();
  DebugDialogWindow* debug = hooks->Debug();
  ASSERT_NE(debug, nullptr);
  EXPECT_TRUE(debug->IsChecked(1007));
  EXPECT_TRUE(debug->IsChecked(1012));
  EXPECT_FALSE(debug->IsChecked(1005));
  Button(debug, 1005)->click();
  EXPECT_EQ(g_trace.mainDlgWndProc, 1);
  Button(debug, 1012)->click();
  EXPECT_EQ(g_trace.ignoreVersion, 0);
  // A second open hands back the window that is already there, as with the settings dialog.
  hooks->OpenDebugDialog();
  EXPECT_EQ(hooks->Debug(), debug);
  debug->close();
  EXPECT_EQ(hooks->Debug(), nullptr);
  EXPECT_EQ(g_charForwarding, 1);

  uint32_t now = 50'000'000;
  uint32_t frames = 0;
  // The timer runs in real time but the clock is the variable above, so the rate does not depend
  // on how punctual the ticks are: 30 frames over 1000 ms give 30.
  hooks->SetInfoSources(InfoSources{[&] { return frames; }, [] { return 2; }, [] { return 2; }, [&] { return now; }});
  hooks->OpenInfoDialog();
  InfoDialogWindow* info = hooks->Info();
  ASSERT_NE(info, nullptr);
  frames = 30;
  now += 1000;
  EXPECT_TRUE(PumpUntil([&] { return info->Text(info_dlg::IDC_FRAMES_PER_SEC) == "30"; }, 2000));
  EXPECT_EQ(info->Text(info_dlg::IDC_VIDEO_PATH), "SW");
  EXPECT_EQ(info->Text(info_dlg::IDC_QUEUE_COUNT), "2");
  // Ticks at the same time of day leave the rate alone.
  frames = 60;
  // Long enough for two ticks of the 300 ms timer. The clock stands still meanwhile, so the jump
  // from 30 to 60 frames must not give a new rate.
  Pump(700);
  EXPECT_EQ(info->Text(info_dlg::IDC_FRAMES_PER_SEC), "30");
  Button(info, IDOK)->click();
  EXPECT_EQ(hooks->Info(), nullptr);
}

TEST_F(DialogWindowsTest, PopupTracksAtThePointerAndHandsBackTheChoice) {
  QWidget owner;
  owner.resize(200, 100);
  owner.show();
  // Like the fake main dialog, but with a real window to own the popup.
  struct Access : FakeMainDialog {
    QWidget* owner = nullptr;
    NativeWindow Window() override { return owner; }
  } access;
  access.owner = &owner;

  const QPoint pointer(600, 700);
  QRect shownAt;
  // Set up before the menu is shown, because ShowSettingMenu returns only when the popup has
  // closed; the click has to come from inside its event loop.
  QTimer::singleShot(300, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    shownAt = menu->geometry();
    // Finds the entry by the command id in its data, not by its text, so the language does not
    // matter.
    for (QAction* a : menu->actions()) {
      if (a->data().toInt() == ID_MENU_SETTINGS) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    }
  });
  hooks->ShowSettingMenu(access, pointer.x(), pointer.y());
  EXPECT_EQ(access.commands, std::vector<int>{ID_MENU_SETTINGS});
  EXPECT_EQ(shownAt.left(), pointer.x());
  // QRect's bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
  EXPECT_NEAR(shownAt.bottom() + 1, pointer.y(), 2);  // bottom edge at the pointer

  // Nothing chosen: nothing handed back.
  QTimer::singleShot(300, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  hooks->ShowSettingMenu(access, pointer.x(), pointer.y());
  EXPECT_EQ(access.commands.size(), 1u);
}

TEST_F(DialogWindowsTest, ScreenshotsInEnglishAndChinese) {
  for (UiLanguage language : {UiLanguage::English, UiLanguage::SimplifiedChinese}) {
    const std::string suffix = language == UiLanguage::English ? "_en" : "_zh";
    // Set before the windows open, since they load their texts at that point.
    SetUiLanguage(language);
    std::vector<std::pair<std::string, QWidget*>> shots;

    Menu(ID_MENU_SETTINGS);
    shots.emplace_back("settings", hooks->Settings());
    Menu(ID_POPUP_ABOUT);
    shots.emplace_back("about", hooks->About());
    hooks->OpenDebugDialog();
    shots.emplace_back("debug", hooks->Debug());
    hooks->OpenInfoDialog();
    shots.emplace_back("info", hooks->Info());
    hooks->OpenVersionInfoDialog(ReceiverVersions{"sys-1.0", "2.1.7", "conf-3", "admin-4", "plat-5"});
    shots.emplace_back("version_information", hooks->VersionInfo());
    EXPECT_EQ(hooks->About()->Text(about_dlg::IDC_RECEIVER_VERSION), LoadUiString(ids::IDS_INVALID, language));

    // A failed ASSERT leaves only this lambda, so one bad window does not keep the others from
    // being shot.
    auto shoot = [&](const std::string& name, QWidget* widget) {
      SCOPED_TRACE(name);
      ASSERT_NE(widget, nullptr);
      ASSERT_TRUE(PumpUntil([&] { return widget->isVisible(); }, 2000));
      Pump(50);
      const std::string path = SaveScreenshot(widget, "dialog_" + name + suffix);
      QImage image(QString::fromStdString(path));
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.size(), widget->size());
      EXPECT_GT(image.width(), 50);
    };
    // Writes files such as dialog_settings_en and dialog_about_zh, so the two languages do not
    // overwrite each other.
    for (auto& [name, widget] : shots) shoot(name, widget);

    // The popups last: a dialog window coming up would close an open popup.
    std::unique_ptr<QMenu> menu = BuildQMenu(BuildSettingMenu(CurrentMenuLanguage()), nullptr);
    menu->popup(QPoint(100, 100));
    QMenu* options = menu->actions().front()->menu();
    ASSERT_TRUE(PumpUntil([&] { return menu->isVisible(); }, 2000));
    EXPECT_EQ(menu->actions().back()->text().toStdString(), language == UiLanguage::English ? "Exit" : "退出");
    shoot("settings_menu", menu.get());
    // Opened at the menu's right-hand side, so that the options do not cover the menu they belong
    // to.
    options->popup(menu->geometry().topRight());
    shoot("settings_menu_options", options);
    options->close();
    menu->close();
    for (auto& [name, widget] : shots) {
      if (auto* w = dynamic_cast<QtDialogWindow*>(widget)) w->close();
    }
    // Lets the closed windows go before the next language opens its own; the pointers in shots are
    // not used after this.
    Pump(50);
  }
}
