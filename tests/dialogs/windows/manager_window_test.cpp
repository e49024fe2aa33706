// The Win32 manager window against the Linux receiver emulator's manager service on
// 127.0.0.1:10021 (run_against_emulator.sh starts it with the options in CMakeLists.txt:
// password "secret-1", name "Room 4 Receiver", four-picture mode, locked, three devices).
#include "ui/dialogs/win32/windows_api.h"  // first: before anything that brings windows.h

#include <gtest/gtest.h>

#include <commctrl.h>

#include <chrono>

#include "platform/win/wide_text.h"
#include "tests/support/settings_fixture.h"
#include "tests/support/win/window_screenshot.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/win32/dialog_hooks.h"
#include "ui/dialogs/win32/dialog_windows.h"
#include "ui/manager/win32/manager_window_win32.h"
#include "win32_ui_test_support.h"

using namespace castora;
using namespace castora::test;
using namespace manager_dlg;
using castora::win::DialogHooks;
using castora::win::ManagerWindowWin32;

namespace {

// Logs the real manager window in to a running receiver emulator and checks what the user would
// see: when the window appears, its device list, the switch button and the login warning.
// InitManagerDlg starts a login and returns at once with the window still hidden; answers arrive
// while messages are pumped, so the tests wait with PumpUntil instead of checking straight away.
// The hooks own the window, and Window() turns null as soon as it closes or the login fails. The
// emulator keeps its device states between steps, so the order of the clicks matters.
constexpr int kAnswerPatienceMs = 8000;
// Longer than the six seconds after which a login is given up, with three seconds to spare.
constexpr int kLoginTimeoutPatienceMs = 9000;

class ManagerWindowTest : public castora::testing::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    SetUiLanguage(UiLanguage::English);
    hooks = std::make_unique<DialogHooks>();
  }
  void TearDown() override {
    // Closes a window a failed test may have left open, before the language and settings are put
    // back.
    hooks.reset();
    Pump(20);
    SetUiLanguage(UiLanguage::English);
    SettingsFixture::TearDown();
  }
  ManagerWindowWin32* Window() { return hooks->Manager(); }
  // Needs an open window, as do List() and the helpers built on it: Window() is used without a
  // null check.
  HWND Control(int id) { return GetDlgItem(Window()->Handle(), id); }
  HWND List() { return Window()->List(); }
  int Rows() { return ListView_GetItemCount(List()); }
  std::string Cell(int row, int column) {
    wchar_t text[256] = {};
    ListView_GetItemText(List(), row, column, text, 256);
    return win::Narrow(text);
  }
  std::string Header(int column) {
    wchar_t text[64] = {};
    LVCOLUMNW c{};
    // The mask tells the list which fields to fill in; without it the text would not be returned.
    c.mask = LVCF_TEXT;
    c.pszText = text;
    c.cchTextMax = 64;
    ListView_GetColumn(List(), column, &c);
    return win::Narrow(text);
  }
  // Finds the row by the address in the first column, so the tests do not depend on the order in
  // which devices arrive. Gives -1 if there is none.
  int RowOf(const std::string& ip) {
    for (int r = 0; r < Rows(); ++r)
      if (Cell(r, 0) == ip) return r;
    return -1;
  }
  // A real click (or two) in the middle of the row's first cell.
  void ClickRow(int row, int clicks = 1) {
    RECT cell{};
    ListView_GetItemRect(List(), row, &cell, LVIR_LABEL);
    POINT at = Centre(cell);
    // The list reports the cell relative to its own client area, while ClickAt works in screen
    // coordinates.
    ClientToScreen(List(), &at);
    ClickAt(at.x, at.y, clicks);
  }
  std::string SwitchText() { return WindowText(Control(IDC_SWITCH)); }
  bool SwitchEnabled() { return IsWindowEnabled(Control(IDC_SWITCH)) != FALSE; }
  // Logs in and waits until the window shows with the three rows.
  ManagerWindowWin32* LogIn() {
    hooks->InitManagerDlg("secret-1", "127.0.0.1");
    ManagerWindowWin32* w = Window();
    EXPECT_NE(w, nullptr);
    if (!w) return nullptr;
    // Window() is tested first because a failed login destroys the window while this waits; w
    // would then be stale. For the same reason the result is fetched again and may be null.
    EXPECT_TRUE(PumpUntil([&] { return Window() && IsWindowVisible(w->Handle()) && Rows() == 3; }, kAnswerPatienceMs));
    return Window();
  }

  std::unique_ptr<DialogHooks> hooks;
};

}  // namespace

TEST_F(ManagerWindowTest, LoginShowsTheWindowOnlyOnceTheInformationArrived) {
  hooks->InitManagerDlg("secret-1", "127.0.0.1");
  ManagerWindowWin32* w = Window();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindowVisible(w->Handle()));
  EXPECT_EQ(WindowText(w->Handle()), "Manager Client:127.0.0.1");
  EXPECT_EQ(w->Controller().PasswordDigest(), ManagerPasswordDigest("secret-1"));
  // Before a row is selected the button shows this Chinese text even with English chosen, and is
  // disabled.
  EXPECT_EQ(SwitchText(), "未选中");
  EXPECT_FALSE(SwitchEnabled());
  EXPECT_EQ(Header(0), "DEV IP");
  EXPECT_EQ(Header(2), "DEV STATUS");
  EXPECT_EQ(ListView_GetExtendedListViewStyle(List()) & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES),
            static_cast<DWORD>(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES));

  // Whenever the window is seen, the receiver's information is already in it.
  bool shownEmpty = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const bool visible = IsWindowVisible(w->Handle()) != FALSE;
        // Looked at on each pass of the pump and never reset, so a single moment of a visible
        // window without the receiver's name is caught.
        if (visible && w->Text(IDC_RECEIVER_NAME) != "Room 4 Receiver") shownEmpty = true;
        return visible;
      },
      kAnswerPatienceMs));
  EXPECT_FALSE(shownEmpty);
  EXPECT_EQ(w->Text(IDC_DISPLAY_MODE), "四画面模式");
  EXPECT_TRUE(w->IsChecked(IDC_LOCK));
  ASSERT_TRUE(PumpUntil([&] { return Rows() == 3; }, kAnswerPatienceMs));
  // The rows come separately from the name and mode, hence the extra wait above.
  EXPECT_EQ(Cell(RowOf("127.0.0.12"), 1), "Laptop B");
  EXPECT_EQ(Cell(RowOf("127.0.0.12"), 2), "Sharing");

  // A second call while the window exists is ignored.
  hooks->InitManagerDlg("other", "127.0.0.2");
  // Still the same window, although both password and address were different.
  EXPECT_EQ(Window(), w);
  // The login timer was stopped: no warning comes.
  MessageBoxCloser noWarning(L"Warning", 6500);
  // The condition is never met, so this simply keeps messages, timers included, running for the
  // whole 6.5 seconds.
  PumpUntil([] { return false; }, 6500);
  EXPECT_EQ(noWarning.Text(), "");
  EXPECT_TRUE(IsWindowVisible(w->Handle()));

  // A click on the version text opens the Version Information dialog with the receiver's versions.
  RECT version{};
  GetWindowRect(Control(IDC_VERSION), &version);
  const POINT at = Centre(version);
  ClickAt(at.x, at.y);
  ASSERT_TRUE(PumpUntil([&] { return hooks->VersionInfo() != nullptr; }, kShowPatienceMs));
  EXPECT_EQ(hooks->VersionInfo()->Text(1014), "sys-1.0");
  EXPECT_EQ(hooks->VersionInfo()->Text(1018), "plat-5");

  SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(ManagerWindowTest, RowClicksSetTheSwitchButtonAndDoubleClickSwitches) {
  ASSERT_NE(LogIn(), nullptr);
  // The button offers the opposite of the device's state: a sharing device gives "DisMirror", a
  // connected one "Mirror". The middle device cannot be switched, so the button is disabled and no
  // address is shown.
  struct Case {
    const char* ip;
    const char* text;
    bool enabled;
    const char* shownIp;
  };
  const Case cases[] = {
      {"127.0.0.12", "DisMirror", true, "127.0.0.12"},
      {"127.0.0.13", "InValid", false, ""},
      {"127.0.0.11", "Mirror", true, "127.0.0.11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    ClickRow(RowOf(c.ip));
    EXPECT_TRUE(PumpUntil([&] { return SwitchText() == c.text; }, kAnswerPatienceMs));
    EXPECT_EQ(SwitchEnabled(), c.enabled);
    EXPECT_EQ(Window()->Text(IDC_SELECTED_IP), c.shownIp);
  }

  // A double click asks the service to switch the device; the service switches it and
  // reports the new status, which the row and the button follow.
  ClickRow(RowOf("127.0.0.12"), 2);
  EXPECT_TRUE(PumpUntil([&] { return Cell(RowOf("127.0.0.12"), 2) == "Connected"; }, kAnswerPatienceMs));
  ClickRow(RowOf("127.0.0.12"));
  EXPECT_TRUE(PumpUntil([&] { return SwitchText() == "Mirror"; }, kAnswerPatienceMs));
  // The button does the same.
  SendMessageW(Control(IDC_SWITCH), BM_CLICK, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Cell(RowOf("127.0.0.12"), 2) == "Sharing"; }, kAnswerPatienceMs));
  EXPECT_EQ(Window()->Text(IDC_SELECTED_IP), "127.0.0.12");
}

TEST_F(ManagerWindowTest, WrongPasswordWarnsAfterSixSecondsAndDestroysTheWindow) {
  // Started before the login because the message box is modal: the pump below does not get control
  // back until somebody closes the box.
  MessageBoxCloser warning(L"Warning", kLoginTimeoutPatienceMs);
  hooks->InitManagerDlg("wrong", "127.0.0.1");
  ASSERT_NE(Window(), nullptr);
  // Kept because Window() will be null at the end, and the test must still ask whether the window
  // itself is gone.
  const HWND window = Window()->Handle();
  bool everShown = false;
  PumpUntil(
      [&] {
        // Remembers any moment of visibility: after a refused login the window must never have
        // been seen.
        everShown = everShown || (IsWindow(window) && IsWindowVisible(window));
        return Window() == nullptr;
      },
      kLoginTimeoutPatienceMs + 1000);
  EXPECT_EQ(warning.Text(), "Can't Find Server or Password error!");
  // Six seconds less 100 ms of tolerance for timer and measuring differences.
  EXPECT_GE(warning.ShownAfterMs(), 5900);
  EXPECT_FALSE(everShown);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(ManagerWindowTest, ClosingWhileTheLoginIsPendingStopsTheClient) {
  hooks->InitManagerDlg("not-the-password", "127.0.0.1");
  ASSERT_NE(Window(), nullptr);
  // Lets the login get under way, so the close meets a pending one.
  Pump(300);
  const auto started = std::chrono::steady_clock::now();
  SendMessageW(Window()->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Window(), nullptr);
  // Less than the six-second login limit, so a close that simply waited for the login to run out
  // would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  MessageBoxCloser noWarning(L"Warning", 6500);  // the timer died with the window
  PumpUntil([] { return false; }, 6500);
  EXPECT_EQ(noWarning.Text(), "");
}

TEST_F(ManagerWindowTest, ScreenshotsInEnglishAndChinese) {
  for (UiLanguage language : {UiLanguage::English, UiLanguage::SimplifiedChinese}) {
    const bool chinese = language == UiLanguage::SimplifiedChinese;
    SetUiLanguage(language);
    ManagerWindowWin32* w = LogIn();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Header(0), LoadUiString(ids::IDS_DEV_IP, language));
    EXPECT_EQ(Header(2), ManagerUiString(IDS_DEV_STATUS));
    ClickRow(RowOf("127.0.0.13"));
    // The device that cannot be switched is chosen because its button text follows the language,
    // unlike the text shown before a selection.
    EXPECT_TRUE(PumpUntil([&] { return SwitchText() == LoadUiString(ids::IDS_INVALID, language); }, kAnswerPatienceMs));
    const Picture picture = CaptureWindow(w->Handle());
    EXPECT_GT(picture.DistinctColours(), 3u);
    EXPECT_TRUE(SavePng(picture, ScreenshotFolder() + (chinese ? "manager_window_zh.png" : "manager_window_en.png")));
    // The template's font ("宋体") draws the display mode's Chinese glyphs, not boxes.
    const auto font = reinterpret_cast<HFONT>(SendMessageW(w->Handle(), WM_GETFONT, 0, 0));
    EXPECT_TRUE(DrawsDistinctGlyphs(font, L'四', L'画'));
    // Without this the next round's login would be ignored, as a window would still exist, and the
    // new language would not be shown.
    SendMessageW(w->Handle(), WM_CLOSE, 0, 0);
    Pump(50);
  }
}
