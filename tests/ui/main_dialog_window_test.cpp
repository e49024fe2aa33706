// The main dialog's Qt window under the test runner's Xvfb: a picture of each mode in
// English and Chinese (written as PNG files into the build tree), checked for size and
// key pixels; dragging by the background; the list with awkward receiver texts; and the
// shell's forwarding of typed characters to the PIN entry while no input dialog is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/ui/temp_settings.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/input_dialogs.h"
#include "ui/core/string_table.h"
#include "ui/qt/castora_app.h"
#include "ui/qt/input_dialog_window.h"
#include "ui/qt/main_dialog_window.h"
#include "ui/qt/owner_drawn_buttons.h"
#include "ui/qt/receiver_list.h"
#include "tests/ui/qt_test_app.h"

namespace castora {
namespace {

// Lets posted work finish before a test looks at the result. One pass is not enough, since
// handling an event can post another or schedule a delete. The passes do not wait for timers that
// are not yet due.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    // Calls made straight from the test (no event loop running) defer their deletes to here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

struct Dialog {
  Dialog(int mode, QRect desktop = QRect(0, 0, 1920, 1080)) : settings(test::ModeIni(mode)) {
    // The QApplication has to exist before a widget is created, so this comes first. The state
    // resets follow and the window last, because it reads the settings while it is being built.
    App();
    ResetProcessState();
    g_settings.ResetToInitial();
    MainDialogEnvironment env;
    env.devices = &devices;
    env.desktop = desktop;
    env.thisPcAddress = [] { return std::string("127.0.0.1"); };
    window = new MainDialogWindow(env);
    Settle();
  }
  ~Dialog() {
    // The window holds a pointer to devices, so it is deleted here, while the members still exist.
    // InputDialogs outlives the fixture and is unbound afterwards, so that the next test does not
    // reach a window that is gone.
    delete window;
    InputDialogs::Instance().Unbind();
  }
  // The fixed 32-bit format without alpha makes pixel comparisons independent of the format in
  // which the widget was grabbed.
  QImage Grab() { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  test::TempSettings settings;
  DeviceListDlgManager devices{nullptr};
  MainDialogWindow* window;
};

QString ShotPath(const QString& name) {
  QDir().mkpath(QStringLiteral(CASTORA_SCREENSHOT_DIR));
  // The directory macro is joined to the file pattern at compile time, so the build has to define
  // it as a string literal.
  return QStringLiteral(CASTORA_SCREENSHOT_DIR "/%1.png").arg(name);
}

// The tolerance applies to red, green and blue separately and includes its limit: with 12, a red
// of 246 still matches 234 and 247 does not.
bool Near(QColor c, int r, int g, int b, int tolerance = 12) {
  return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance && std::abs(c.blue() - b) <= tolerance;
}

// Pixels inside r that differ clearly from the panel colour (drawn text or picture).
int InkPixels(const QImage& img, const PixelRect& r) {
  // With a tolerance of 40 around 234, a pixel counts as soon as one channel falls below 194.
  // Faint edge smoothing is left out, and so is the title band colour, whose darkest channel is
  // 196. The rectangle has to lie inside the image.
  int n = 0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x)
      if (!Near(img.pixelColor(x, y), 234, 234, 234, 40)) ++n;
  return n;
}

class ScreenshotTest : public ::testing::TestWithParam<std::tuple<int, UiLanguage>> {};

TEST_P(ScreenshotTest, EachModeInBothLanguages) {
  const auto [mode, language] = GetParam();
  // The language is set before the dialog is built, so its texts are created in that language. It
  // is global state, which is why the test goes back to English at the end.
  SetUiLanguage(language);
  Dialog d(mode);
  if (mode == 2) {
    d.devices.Attach(d.window->Poster(), d.window, 2);
    d.devices.OnDeviceFound(ReceiverRecord::Make(0, "127.0.0.1", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4 A", "2.1.7@"));
    Settle();
    auto* list = static_cast<ReceiverList*>(d.window->Control(ctl::IDC_LIST));
    // Selecting an item in code is not a click, so the notification is sent by hand afterwards. It
    // needs the selection to find the record, and the Settle after it delivers the posted event
    // that brings up the connect and mirror buttons whose colours are checked below.
    list->topLevelItem(0)->setSelected(true);
    d.window->Controller().OnListNotify(ctl::NM_CLICK);
    Settle();
  }
  const QImage img = d.Grab();
  const char* modeName[] = {"pin6", "pin8", "cast"};
  const QString name = QStringLiteral("main_dialog_%1_%2").arg(modeName[mode], language == UiLanguage::English ? "en" : "zh");
  ASSERT_TRUE(img.save(ShotPath(name)));

  const MainDialogLayout& l = d.window->Layout();
  EXPECT_EQ(img.size(), QSize(643, 308));
  EXPECT_TRUE(Near(img.pixelColor(300, 10), 196, 201, 209)) << "title band";
  // Row 280 lies below the controls in each mode: the connect button, for example, ends at 231 +
  // 38 = 269. The background is therefore bare here.
  EXPECT_TRUE(Near(img.pixelColor(300, 280), 234, 234, 234)) << "panel";
  // Halfway down the 26-pixel button but left of its centre, which hits the coloured area. The
  // bounds are loose because this is a picture and not a flat fill: strong red with little green
  // here, red and green with little blue for the minimise button.
  const QColor close = img.pixelColor(l.close.x + 6, l.close.y + 13);
  EXPECT_GT(close.red(), 180);
  EXPECT_LT(close.green(), 110);
  const QColor minimise = img.pixelColor(l.minimise.x + 6, l.minimise.y + 13);
  EXPECT_GT(minimise.red(), 180);
  EXPECT_GT(minimise.green(), 140);
  EXPECT_LT(minimise.blue(), 100);
  EXPECT_GT(InkPixels(img, l.settings), 50) << "settings picture";
  if (mode == 2) {
    // Two pixels in from the corner there is fill and no centred caption, so a tolerance of 2 is
    // enough.
    EXPECT_TRUE(Near(img.pixelColor(l.connect.x + 2, l.connect.y + 2), 48, 97, 153, 2));
    EXPECT_TRUE(Near(img.pixelColor(l.mirror.x + 2, l.mirror.y + 2), 95, 186, 125, 2));
    EXPECT_GT(InkPixels(img, l.list), 500) << "list with one row";
  } else {
    const QColor gold = img.pixelColor(l.padlock.x + l.padlock.width / 2 - 10, l.padlock.y + l.padlock.height * 3 / 4);
    EXPECT_GT(gold.red(), 180) << "padlock";
    EXPECT_GT(InkPixels(img, l.prompt), 100) << "prompt text";
    EXPECT_GT(InkPixels(img, l.pinBoxes[1]), 20) << "first Pin6 box shows '-'";
    // Comparing two truth values covers both directions: the outer box has to show its "-" in Pin8
    // and has to be blank in Pin6.
    EXPECT_EQ(InkPixels(img, l.pinBoxes[0]) > 20, mode == 1) << "Pin8-only box";
  }
  SetUiLanguage(UiLanguage::English);
}

// Google Test accepts only letters, digits and underscores in these names and requires them to be
// unique. Three modes times two languages give six, from Pin6English to CastChinese.
std::string ShotName(const ::testing::TestParamInfo<std::tuple<int, UiLanguage>>& p) {
  const char* modes[] = {"Pin6", "Pin8", "Cast"};
  return std::string(modes[std::get<0>(p.param)]) + (std::get<1>(p.param) == UiLanguage::English ? "English" : "Chinese");
}
INSTANTIATE_TEST_SUITE_P(Modes, ScreenshotTest,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(UiLanguage::English, UiLanguage::SimplifiedChinese)),
                         ShotName);

TEST(MainDialogWindow, SmallDesktopGivesTheSmallDialog) {
  Dialog d(0, QRect(0, 0, 1366, 768));
  const QImage img = d.Grab();
  ASSERT_TRUE(img.save(ShotPath("main_dialog_pin6_1366")));
  EXPECT_EQ(img.size(), QSize(457, 219));
  EXPECT_EQ(d.window->Control(ctl::IDC_BT_CLOSE)->size(), QSize(18, 18));
  // 683 - 228 = 455 and 384 - 109 = 275: the real window stands exactly where the layout formula
  // puts it.
  EXPECT_EQ(d.window->pos(), QPoint(683 - 228, 384 - 109));
}

TEST(MainDialogWindow, DraggedOnlyWithTheLeftButtonAlone) {
  Dialog d(2);
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods) {
    // The local position is worked out from where the window is at that moment, as a real mouse
    // event would have it. After a successful drag the window has moved, so an offset computed
    // once would be wrong for the release.
    QMouseEvent e(type, QPointF(global - d.window->pos()), QPointF(global), button, buttons, mods);
    QApplication::sendEvent(d.window, &e);
  };
  // The button field is used for the press and the release, while held and mods apply to the move.
  // The Shift and two-button cases thus begin with a plain left press and are refused by what the
  // move event reports.
  struct Case {
    Qt::MouseButton button;
    Qt::MouseButtons held;
    Qt::KeyboardModifiers mods;
    bool moves;
  } cases[] = {
      {Qt::RightButton, Qt::RightButton, Qt::NoModifier, false},
      {Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier, false},
      {Qt::LeftButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier, false},
      {Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, true},
  };
  for (const Case& c : cases) {
    // Read again for each case, because a case that drags leaves the window 40 and 25 pixels
    // further on.
    const QPoint before = d.window->pos();
    const QPoint press = before + QPoint(300, 280);
    send(QEvent::MouseButtonPress, press, c.button, c.button, Qt::NoModifier);
    // Qt reports no causing button for a move, so the window has to look at the held buttons
    // instead.
    send(QEvent::MouseMove, press + QPoint(40, 25), Qt::NoButton, c.held, c.mods);
    send(QEvent::MouseButtonRelease, press + QPoint(40, 25), c.button, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(d.window->pos(), c.moves ? before + QPoint(40, 25) : before);
  }
}

TEST(MainDialogWindow, TextButtonWithEmptyTextIsOnlyFilled) {
  QImage img(60, 20, QImage::Format_RGB32);
  img.fill(Qt::black);
  {
    // The inner scope ends the painter before the image is read. The black start colour makes a
    // pixel that Paint misses stand out.
    QPainter p(&img);
    TextButton::Paint(p, img.rect(), QColor(48, 97, 153), QString(), false, true);
  }
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(img.pixelColor(x, y), QColor(48, 97, 153));
}

TEST(MainDialogWindow, OneMessageBoxOfAKindAtATime) {
  Dialog d(2);
  auto shownTexts = [&] {
    QStringList texts;
    // Boxes are found by object name among the window's children. Hidden ones are skipped, since a
    // closed box may still exist until its delete is carried out, and sorting makes the result
    // independent of creation order.
    for (QMessageBox* box : d.window->findChildren<QMessageBox*>(QStringLiteral("castora-message-box")))
      if (box->isVisible()) texts << box->text();
    texts.sort();
    return texts;
  };
  // Receiver failures in an unattended room: each time-out replaces the box of the last.
  for (int failure = 0; failure < 3; ++failure) {
    d.window->MessageBox("The receiver connecting Timeout!", "Failed");
    Settle();
  }
  d.window->MessageBox("Password incorrect", "Failed");
  Settle();
  // Four calls leave two boxes. Both titles are "Failed", so it is the text that separates one
  // kind from another.
  EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("Password incorrect"),
                                        QStringLiteral("The receiver connecting Timeout!")}));
  // One closed by the user: the next of its kind shows again.
  for (QMessageBox* box : d.window->findChildren<QMessageBox*>(QStringLiteral("castora-message-box")))
    if (box->text() == QStringLiteral("Password incorrect")) box->close();
  Settle();
  d.window->MessageBox("Password incorrect", "Failed");
  Settle();
  EXPECT_EQ(shownTexts().size(), 2);
}

TEST(MainDialogWindow, ListShowsAwkwardReceiverTexts) {
  Dialog d(2);
  d.devices.Attach(d.window->Poster(), d.window, 2);
  d.devices.OnDeviceFound(ReceiverRecord::Make(0, "127.0.0.1", "\xFF\xFE\xC3", "\x80"));  // not UTF-8
  d.devices.OnDeviceFound(ReceiverRecord::Make(0, "127.0.0.2", std::string(47, 'x'), "1.0"));
  d.devices.OnDeviceFound(ReceiverRecord::Make(0, "127.0.0.3", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "2.0"));
  Settle();
  auto* list = static_cast<ReceiverList*>(d.window->Control(ctl::IDC_LIST));
  ASSERT_EQ(list->topLevelItemCount(), 3);
  // The name is in column 1 and the address in column 0. All 47 characters stay in the item, even
  // where the column is too narrow to show them.
  EXPECT_EQ(list->topLevelItem(1)->text(1).size(), 47);
  EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("会议室"));
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(list->columnWidth(1), d.window->Layout().listColumns[1]);
  // Double clicks on the empty area below the rows pick nothing.
  const QPoint empty(10, list->viewport()->height() - 5);
  // The position is relative to the viewport, five pixels above its lower edge, where three rows
  // do not reach. With no row hit there is no selection, so the connect button stays hidden.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, empty);
  Settle();
  EXPECT_FALSE(d.window->Control(ctl::IDC_BT_CONNECT)->isVisible());
  d.devices.Clear();
  Settle();
  EXPECT_EQ(list->topLevelItemCount(), 0);
}

// The shell forwards typed characters to the PIN entry, wherever the focus is, while no
// input dialog is open; an open input dialog gets them itself.
TEST(CastoraApp, TypedCharactersReachThePinBoxesUnlessAnInputDialogIsOpen) {
  App();
  test::TempSettings settings(test::ModeIni(0) + "QueryServerIP=127.0.0.1\nQueryServerPort=9\n");
  ResetProcessState();
  g_settings.ResetToInitial();
  auto shell = std::make_unique<CastoraApp>();
  shell->Start();
  Settle();
  MainDialogWindow* dialog = shell->MainDialog();
  ASSERT_NE(dialog, nullptr);
  // Shifted by one because Pin6 starts at index 1 of IDC_PIN_BOXES: box(0) is the first visible
  // digit.
  auto box = [&](int i) { return dialog->ControlText(ctl::IDC_PIN_BOXES[1 + i]); };

  QLabel elsewhere;  // the focus is on another window
  elsewhere.show();
  QTest::keyClicks(&elsewhere, "12");
  EXPECT_EQ(box(0), "1");
  EXPECT_EQ(box(1), "2");
  QTest::keyClick(&elsewhere, Qt::Key_Backspace);
  EXPECT_EQ(box(1), "-");

  dialog->Controller().OnCommand(32781);  // Search IP
  Settle();
  InputDialogWindow* search = InputDialogWindow::Find(InputDialogKind::SearchIp);
  ASSERT_NE(search, nullptr);
  QTest::keyClicks(search->Edit(), "10.0.0");
  EXPECT_EQ(search->Edit()->text(), QStringLiteral("10.0.0"));
  // The address contains four digits, and none of them got through to the PIN boxes while the edit
  // field had them.
  EXPECT_EQ(box(1), "-");
  QTest::keyClick(search->Edit(), Qt::Key_Return);  // Enter submits: "Invalid IP", dialog closes
  Settle();
  EXPECT_EQ(InputDialogWindow::Find(InputDialogKind::SearchIp), nullptr);
  EXPECT_EQ(g_charForwarding.load(), 1);
  QTest::keyClicks(&elsewhere, "3");
  // The "1" typed before the search dialog opened is still held, so entry resumes at the second
  // box.
  EXPECT_EQ(box(1), "3");

  // A mirror-mode change rebuilds the dialog in the new layout.
  test::TempSettings pin8(test::ModeIni(1));
  // The raw dialog pointer is not usable once the rebuild has deleted the window. The QPointer
  // turns null at that moment, which is how the test sees the deletion, and the new window has to
  // be fetched from the shell.
  QPointer<MainDialogWindow> old(dialog);
  dialog->RequestRebuild();
  Settle();
  EXPECT_TRUE(old.isNull());
  ASSERT_NE(shell->MainDialog(), nullptr);
  EXPECT_EQ(shell->MainDialog()->Controller().MirrorMode(), 1);
  EXPECT_TRUE(shell->MainDialog()->Control(ctl::IDC_PIN_BOXES[7])->isVisible());
  // Ends the shell while both temporary settings still exist; left to scope exit, pin8 would be
  // destroyed before it.
  shell.reset();
}

// A rebuild asked for while the settings popup tracks (its nested event loop runs) ends
// the popup; the old dialog goes only after the click that opened the popup returned.
TEST(CastoraApp, RebuildWhileTheSettingsMenuIsOpen) {
  App();
  test::TempSettings settings(test::ModeIni(1));
  ResetProcessState();
  g_settings.ResetToInitial();
  auto shell = std::make_unique<CastoraApp>();
  shell->Start();
  Settle();
  QPointer<MainDialogWindow> dialog(shell->MainDialog());
  ASSERT_FALSE(dialog.isNull());
  bool popupSeen = false;
  // Both timers are set before the command, because Command blocks until the popup closes and just
  // the popup's own event loop can fire them. This one notes whether a popup is really up, so the
  // test cannot pass without having reached the nested case.
  QTimer::singleShot(300, [&] {
    popupSeen = QApplication::activePopupWidget() != nullptr;
    if (dialog) dialog->RequestRebuild();
  });
  QTimer::singleShot(3000, [] {  // never left hanging: closes a popup that is still open
    if (QWidget* p = QApplication::activePopupWidget()) p->close();
  });
  dialog->Command(ctl::IDC_BT_MENU);  // returns when the popup closes
  // The old dialog is still on the call stack during Command, so its deletion is deferred and
  // takes place here. Deleting it inside the popup's loop would return into a destroyed object.
  Settle();
  EXPECT_TRUE(popupSeen);
  EXPECT_TRUE(dialog.isNull());
  ASSERT_NE(shell->MainDialog(), nullptr);
  EXPECT_EQ(shell->MainDialog()->Controller().MirrorMode(), 1);
  shell.reset();
}

}  // namespace
}  // namespace castora
