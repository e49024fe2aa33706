// The manager window against the emulator's manager service on 127.0.0.1:10021, inside
// the test runner's loopback-only network namespace. The window's login wait runs on a
// clock the tests move on.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "qt_test_support.h"
#include "tests/support/manual_dialog_timers.h"
#include "tests/support/settings_fixture.h"
#include "tools/receiver-emu/discovery/manager_service_emu.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/qt/dialog_hooks.h"
#include "ui/dialogs/qt/dialog_windows.h"
#include "ui/manager/qt/manager_window_qt.h"

using namespace castora;
using namespace castora::testing;
using namespace manager_dlg;

TEST(ManagerPasswordDigest, LowercaseHexOfTheBytes) {
  EXPECT_EQ(ManagerPasswordDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(ManagerPasswordDigest("88888888"), "8ddcff3a80f4189ca1c9d4d902c3c909");
  EXPECT_EQ(ManagerPasswordDigest("管理"), ManagerPasswordDigest(std::string("\xE7\xAE\xA1\xE7\x90\x86")));
  EXPECT_EQ(DisplayModeText(3), "画外画模式");
  EXPECT_EQ(DisplayModeText(0), "未知模式");
}

namespace {

emu::ManagerServiceConfig ServiceConfig() {
  emu::ManagerServiceConfig c;
  c.password = "secret-1";
  c.server_name = "Room 4 Receiver";
  c.display_mode = 2;
  c.lock_state = true;
  c.devices = {{"127.0.0.11", "Laptop A", 1}, {"127.0.0.12", "Laptop B", 2}, {"127.0.0.13", "Laptop C", 0}};
  return c;
}

class ManagerWindowTest : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    SetUiLanguage(UiLanguage::English);
    hooks = std::make_unique<DialogHooks>();
    hooks->SetManagerTimers(timers);
  }
  void TearDown() override {
    hooks.reset();
    Pump(20);
    SetUiLanguage(UiLanguage::English);
    SettingsFixture::TearDown();
  }
  QWidget* Control(int id) { return hooks->Manager()->Control(id); }
  QAbstractButton* SwitchButton() { return qobject_cast<QAbstractButton*>(Control(IDC_SWITCH)); }
  QTableWidget* List() { return hooks->Manager()->List(); }
  void ClickRow(int row, bool twice = false) {
    QTableWidget* list = List();
    const QPoint at = list->visualItemRect(list->item(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  // Logs in and waits until the window shows.
  ManagerWindowQt* LogIn() {
    hooks->InitManagerDlg("secret-1", "127.0.0.1");
    ManagerWindowQt* w = hooks->Manager();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    EXPECT_TRUE(PumpUntil([&] { return w->isVisible() && List()->rowCount() == 3; }, 5000));
    return w;
  }
  // Moves the login clock on by ms and closes the modal box that this brings (it may
  // still come within graceMs); returns its text, empty if none came. The box runs its
  // own event loop inside the timer's call, so a timer looks for it from inside that loop.
  std::string AdvanceAndAwaitWarning(long long ms, int graceMs) {
    std::string text;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(ActiveModal())) {
        text = box->text().toStdString() + "|" + box->windowTitle().toStdString();
        box->done(QMessageBox::Ok);
      }
    });
    closer.start();
    timers.Advance(ms);
    PumpUntil([&] { return !text.empty(); }, graceMs);
    return text;
  }

  ManualDialogTimers timers;  // outlives the windows
  std::unique_ptr<DialogHooks> hooks;
};

}  // namespace

TEST_F(ManagerWindowTest, LoginShowsTheWindowOnlyOnceTheInformationArrived) {
  emu::ManagerServiceEmu service(ServiceConfig());
  ASSERT_TRUE(service.Start());
  hooks->InitManagerDlg("secret-1", "127.0.0.1");
  QPointer<ManagerWindowQt> w = hooks->Manager();
  ASSERT_FALSE(w.isNull());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), "Manager Client:127.0.0.1");
  EXPECT_EQ(w->Controller().PasswordDigest(), ManagerPasswordDigest("secret-1"));

  // Whenever the window is seen, the receiver's information is already in it.
  bool shownEmpty = false;
  ASSERT_TRUE(PumpUntil([&] {
    if (w->isVisible() && w->Text(IDC_RECEIVER_NAME) != "Room 4 Receiver") shownEmpty = true;
    return w->isVisible();
  }, 5000));
  EXPECT_FALSE(shownEmpty);
  EXPECT_EQ(w->Text(IDC_DISPLAY_MODE), "四画面模式");
  EXPECT_TRUE(w->IsChecked(IDC_LOCK));
  EXPECT_EQ(service.LoginsAccepted(), 1);
  ASSERT_TRUE(PumpUntil([&] { return List()->rowCount() == 3; }, 3000));
  EXPECT_EQ(List()->item(1, 2)->text().toStdString(), "Sharing");
  EXPECT_EQ(List()->horizontalHeaderItem(0)->text().toStdString(), "DEV IP");

  // A second call while the window exists is ignored.
  hooks->InitManagerDlg("other", "127.0.0.2");
  EXPECT_EQ(hooks->Manager(), w.data());
  // The login timer was stopped: no warning comes.
  EXPECT_FALSE(timers.Running(kLoginTimerId));
  EXPECT_EQ(AdvanceAndAwaitWarning(6500, 100), "");
  EXPECT_TRUE(w->isVisible());

  // The version text opens the Version Information dialog with the receiver's versions.
  QTest::mouseClick(Control(IDC_VERSION), Qt::LeftButton);
  ASSERT_NE(hooks->VersionInfo(), nullptr);
  EXPECT_EQ(hooks->VersionInfo()->Text(1014), "sys-1.0");
  EXPECT_EQ(hooks->VersionInfo()->Text(1018), "plat-5");
  SaveScreenshot(w, "manager_window_en");

  w->close();
  EXPECT_EQ(hooks->Manager(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return w.isNull(); }, 2000));
}

TEST_F(ManagerWindowTest, RowClicksSetTheSwitchButtonAndDoubleClickSwitches) {
  emu::ManagerServiceEmu service(ServiceConfig());
  ASSERT_TRUE(service.Start());
  ManagerWindowQt* w = LogIn();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SwitchButton()->text().toStdString(), "未选中");
  EXPECT_FALSE(SwitchButton()->isEnabled());

  struct Case {
    int row;
    const char* text;
    bool enabled;
    const char* ip;
  };
  const Case cases[] = {
      {1, "DisMirror", true, "127.0.0.12"},
      {2, "InValid", false, ""},
      {0, "Mirror", true, "127.0.0.11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ClickRow(c.row);
    EXPECT_TRUE(PumpUntil([&] { return SwitchButton()->text().toStdString() == c.text; }, 3000));
    EXPECT_EQ(SwitchButton()->isEnabled(), c.enabled);
    EXPECT_EQ(w->Text(IDC_SELECTED_IP), c.ip);
  }

  ClickRow(1, true);
  EXPECT_TRUE(PumpUntil([&] { return service.SwitchRequests() == std::vector<std::string>{"127.0.0.12"}; }, 3000));
  ClickRow(0);
  PumpUntil([&] { return SwitchButton()->text() == "Mirror"; }, 3000);
  SwitchButton()->click();
  EXPECT_TRUE(PumpUntil([&] { return service.SwitchRequests().size() == 2; }, 3000));
  EXPECT_EQ(service.SwitchRequests().back(), "127.0.0.11");

  // The selected device changes status at the service: the button follows it.
  service.NotifyDeviceInfoUpdated("127.0.0.11", "Laptop A", 2);
  EXPECT_TRUE(PumpUntil([&] { return SwitchButton()->text() == "DisMirror"; }, 3000));
  service.NotifyDeviceDisconnected("127.0.0.11", "Laptop A");
  EXPECT_TRUE(PumpUntil([&] { return SwitchButton()->text() == "InValid" && List()->rowCount() == 2; }, 3000));
  EXPECT_FALSE(SwitchButton()->isEnabled());
}

TEST_F(ManagerWindowTest, WrongPasswordWarnsAfterSixSecondsAndDestroysTheWindow) {
  emu::ManagerServiceEmu service(ServiceConfig());
  ASSERT_TRUE(service.Start());
  hooks->InitManagerDlg("wrong", "127.0.0.1");
  QPointer<ManagerWindowQt> w = hooks->Manager();
  ASSERT_FALSE(w.isNull());
  bool everShown = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] { everShown = everShown || (!w.isNull() && w->isVisible()); });
  watcher.start(10);
  // The refusal itself shows nothing; the warning comes six seconds after the start.
  ASSERT_TRUE(PumpUntil([&] { return service.LoginsRefused() == 1; }, 5000));
  EXPECT_EQ(AdvanceAndAwaitWarning(5999, 100), "");
  EXPECT_FALSE(w.isNull());
  EXPECT_EQ(AdvanceAndAwaitWarning(1, 2000), "Can't Find Server or Password error!|Warning");
  EXPECT_FALSE(everShown);
  EXPECT_TRUE(PumpUntil([&] { return w.isNull(); }, 2000));
  EXPECT_EQ(hooks->Manager(), nullptr);
  EXPECT_EQ(service.LoginsRefused(), 1);
}

TEST_F(ManagerWindowTest, SilentOrGarbageServiceNeverHangsTheWindow) {
  // Nothing listens: the login timer ends it, in Chinese this time.
  SetUiLanguage(UiLanguage::SimplifiedChinese);
  hooks->InitManagerDlg("secret-1", "127.0.0.1");
  QPointer<ManagerWindowQt> w = hooks->Manager();
  EXPECT_EQ(AdvanceAndAwaitWarning(6000, 2000), ManagerUiString(IDS_LOGIN_FAILED) + "|Warning");
  EXPECT_TRUE(PumpUntil([&] { return w.isNull(); }, 2000));

  // Logged in, then garbage and a frame announcing 4 GiB: the window stays responsive
  // and closes at once.
  SetUiLanguage(UiLanguage::English);
  emu::ManagerServiceEmu service(ServiceConfig());
  ASSERT_TRUE(service.Start());
  ManagerWindowQt* live = LogIn();
  ASSERT_NE(live, nullptr);
  service.SendRaw({0, 0, 0, 8, 'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'});
  service.SendRaw({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3});
  Pump(300);
  ClickRow(0);
  Pump(100);
  QPointer<ManagerWindowQt> closing(live);
  QElapsedTimer clock;
  clock.start();
  live->close();
  EXPECT_TRUE(PumpUntil([&] { return closing.isNull(); }, 5000));
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(ManagerWindowTest, ClosingWhileTheLoginIsPendingStopsTheClient) {
  emu::ManagerServiceConfig config = ServiceConfig();
  config.password = "never-matches";
  emu::ManagerServiceEmu service(config);
  ASSERT_TRUE(service.Start());
  hooks->InitManagerDlg("secret-1", "127.0.0.1");
  QPointer<ManagerWindowQt> w = hooks->Manager();
  Pump(300);
  w->close();
  EXPECT_EQ(hooks->Manager(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return w.isNull(); }, 2000));
  EXPECT_FALSE(timers.Running(kLoginTimerId));
  EXPECT_EQ(AdvanceAndAwaitWarning(6500, 100), "");  // the timer died with the window
}

TEST_F(ManagerWindowTest, ScreenshotInChinese) {
  SetUiLanguage(UiLanguage::SimplifiedChinese);
  emu::ManagerServiceEmu service(ServiceConfig());
  ASSERT_TRUE(service.Start());
  ManagerWindowQt* w = LogIn();
  ASSERT_NE(w, nullptr);
  ClickRow(1);
  EXPECT_TRUE(PumpUntil([&] { return SwitchButton()->text().toStdString() == LoadUiString(ids::IDS_DISMIRROR); }, 3000));
  EXPECT_EQ(List()->horizontalHeaderItem(2)->text().toStdString(), ManagerUiString(IDS_DEV_STATUS));
  SaveScreenshot(w, "manager_window_zh");
}
