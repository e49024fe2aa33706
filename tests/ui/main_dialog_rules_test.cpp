// The main dialog's rules that need no network: layout formulas by desktop width, PIN
// typing, the eight-digit PIN to address rule, the device password rule, the device
// list's bookkeeping and the string tables.
#include <gtest/gtest.h>

#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/ui/recording_view.h"
#include "tests/ui/temp_settings.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/input_dialogs.h"
#include "ui/core/main_dialog_controller.h"
#include "ui/core/main_dialog_hooks.h"
#include "ui/core/main_dialog_layout.h"
#include "ui/core/pin_code.h"
#include "ui/core/string_table.h"

namespace castora {
namespace {

using test::RecordingView;
using test::TempSettings;

// The expected sizes are 643 by 308 scaled by the desktop width over 1920, with the fraction
// dropped: 1366 * 643 / 1920 = 457.47 gives 457 and 1366 * 308 / 1920 = 219.13 gives 219. The
// desktop height plays no part in the size: 1280 by 1024 still gives 205.
TEST(MainDialogLayout, SizeAndPictureSetFollowTheDesktopWidth) {
  struct Case {
    int desktopWidth, desktopHeight, w, h;
    bool large;
  } cases[] = {
      {2560, 1440, 643, 308, true},  // capped at 1920: the full-size dialog
      {1920, 1080, 643, 308, true},
      {1366, 768, 457, 219, false},
      {1280, 1024, 428, 205, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktopWidth);
    const MainDialogLayout l = ComputeMainDialogLayout(0, 0, c.desktopWidth, c.desktopHeight);
    EXPECT_EQ(l.dialog.width, c.w);
    EXPECT_EQ(l.dialog.height, c.h);
    EXPECT_EQ(l.pictures.large, c.large);
    // Centred by integer halves of the desktop and the dialog.
    EXPECT_EQ(l.dialog.x, c.desktopWidth / 2 - c.w / 2);
    // The two halves are truncated separately, which is not the same as halving the difference:
    // for 768 and 219 this is 384 - 109 = 275, while (768 - 219) / 2 would be 274.
    EXPECT_EQ(l.dialog.y, c.desktopHeight / 2 - c.h / 2);
    EXPECT_EQ(l.pinFontHeight, c.large ? 62 : 42);
    EXPECT_EQ(l.promptFontHeight, c.large ? 36 : 28);
  }
}

TEST(MainDialogLayout, ControlsOfTheFullSizeDialog) {
  const MainDialogLayout l = ComputeMainDialogLayout(0, 0, 2560, 1440);
  // The top edge is 308 / 8.5 = 36.2, cut to 36. The height subtracts that unrounded value from 2
  // * 308 / 3 = 205, so 168.8 becomes 168; subtracting the rounded 36 would give 169.
  EXPECT_EQ(l.list, (PixelRect{2, 36, 639, 168}));
  // The title buttons are placed from the right edge in multiples of their 26-pixel size: 643 - 2
  // * 26 = 591 here and 643 - 4 * 26 = 539 for the minimise button.
  EXPECT_EQ(l.close, (PixelRect{591, 5, 26, 26}));
  EXPECT_EQ(l.minimise, (PixelRect{539, 5, 26, 26}));
  EXPECT_EQ(l.settings, (PixelRect{2, 308 - 31 - 4, 36, 31}));
  // Positions come from a grid of 187 by 88 units. The multiplication has to come before the
  // integer division: 15 * 643 / 187 is 51, but 15 * (643 / 187) would be 45. The whole rectangle
  // works out as 51, 231, 154, 38.
  EXPECT_EQ(l.connect, (PixelRect{15 * 643 / 187, 66 * 308 / 88, 45 * 643 / 187, 11 * 308 / 88}));
  EXPECT_EQ(l.mirror.x, 125 * 643 / 187);
  EXPECT_EQ(l.revMirror.x, 70 * 643 / 187);
  // 122 * 643 / 187 gives 419, and the left edge is derived from that rounded width: (643 - 419) /
  // 2 = 112. Centring the unrounded width could move the text by a pixel.
  const int statusWidth = 122 * 643 / 187;
  EXPECT_EQ(l.status, (PixelRect{(643 - statusWidth) / 2, 24 * 308 / 88, statusWidth, 8 * 308 / 88}));
  EXPECT_EQ(l.prompt.y, 32 * 308 / 88);
  // Six boxes centred; the Pin8 boxes one box width outside them on each side.
  const int m = (643 - 132 * 643 / 187) / 2;
  // With m = 95, index 1 is the leftmost of the six Pin6 boxes and index 6 the rightmost; indexes
  // 0 and 7 are the outer two that Pin8 adds.
  EXPECT_EQ(l.pinBoxes[1].x, m);
  // An offset is scaled as a whole, not added up from rounded box widths: 110 * 643 / 187 = 378,
  // whereas five boxes of 75 pixels would end at 375. Summing widths would let the rounding error
  // grow from box to box.
  EXPECT_EQ(l.pinBoxes[6].x, m + 110 * 643 / 187);
  EXPECT_EQ(l.pinBoxes[0].x, m - 22 * 643 / 187);
  EXPECT_EQ(l.pinBoxes[7].x, m + 132 * 643 / 187);
  EXPECT_EQ(l.pinBoxes[3], (PixelRect{m + 44 * 643 / 187, 48 * 308 / 88, 22 * 643 / 187, 22 * 308 / 88}));
  // The columns share the list width in the proportion 200 : 240 : 160 out of 630. For 639 pixels
  // they are 202, 243 and 162, together 607, so 32 pixels of the list stay free.
  EXPECT_EQ(l.listColumns, (std::array<int, 3>{639 * 200 / 630, 639 * 240 / 630, 639 * 160 / 630}));
}

TEST(MainDialogLayout, SmallDialogUsesTheSmallPictures) {
  const MainDialogLayout l = ComputeMainDialogLayout(0, 0, 1366, 768);
  // The small pictures are 18 pixels wide, so the close button starts two widths from the right
  // edge, at 421. Vertically it is centred in the band above the list: (25.76 - 18) * 0.5 = 3.88,
  // cut to 3.
  EXPECT_EQ(l.close, (PixelRect{457 - 36, static_cast<int>((219 / 8.5 - 18) * 0.5), 18, 18}));
  EXPECT_EQ(l.list.y, static_cast<int>(219 / 8.5));
  EXPECT_EQ(l.list.height, static_cast<int>(2 * 219 / 3 - 219 / 8.5));
  EXPECT_EQ(l.padlock.width, 52);
}

// The eight digits are a two-digit key K and two groups of three; each group xor K is one address
// number, and the first two numbers are taken from this PC's own address. For "12060053", 060 xor
// 12 = 48 and 053 xor 12 = 57. For "99999999", 999 xor 99 = 900: the function returns such an
// address unchecked, so its caller has to validate it.
TEST(Pin8Address, DigitsCodeTheLastTwoNumbers) {
  struct Case {
    const char* local;
    const char* digits;
    const char* address;
  } cases[] = {
      {"192.168.48.7", "00048001", "192.168.48.1"},   // K = 0: the groups themselves
      {"192.168.48.7", "12060053", "192.168.48.57"},  // K = 12: 60 xor 12, 53 xor 12
      {"10.1.2.3", "99999999", "10.1.900.900"},       // coded numbers above 255: not IPv4
      {"127.0.0.1", "00000001", "127.0.0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Pin8TargetAddress(c.local, c.digits), c.address) << c.digits;
  EXPECT_EQ(StationIdFromAddress("192.168.1.23"), 23);
  // The last number is narrowed to one byte and not range-checked, so 300 becomes 300 - 256 = 44.
  EXPECT_EQ(StationIdFromAddress("10.0.0.300"), static_cast<uint8_t>(300));
}

TEST(DevicePassword, AtMostTenAsciiLettersAndDigits) {
  // Exactly ten characters is the longest accepted password; the eleven-character one below is
  // refused for its length alone. The empty password passes as well.
  EXPECT_TRUE(DevicePasswordAcceptable("abcDE12345"));
  EXPECT_TRUE(DevicePasswordAcceptable(""));
  EXPECT_FALSE(DevicePasswordAcceptable("abcDE123456"));
  EXPECT_FALSE(DevicePasswordAcceptable("ab cd"));
  EXPECT_FALSE(DevicePasswordAcceptable("ab-cd"));
  // Three bytes are well within the length limit, so it is the character rule that refuses this
  // one.
  EXPECT_FALSE(DevicePasswordAcceptable("\xE5\xAF\x86"));  // non-ASCII
}

// Comparing emptiness rather than text lets a number be unused, provided it is unused in both
// languages. A string added to one table and forgotten in the other fails here with its number.
TEST(StringTable, BothLanguagesHaveEveryNumber) {
  for (int id = 104; id <= 136; ++id) {
    const std::string en = LoadUiString(id, UiLanguage::English);
    const std::string zh = LoadUiString(id, UiLanguage::SimplifiedChinese);
    EXPECT_EQ(en.empty(), zh.empty()) << id;
  }
  // The English text ends in a multi-byte UTF-8 character, not the ASCII exclamation mark, and the
  // comparison is byte for byte.
  EXPECT_EQ(LoadUiString(ids::IDS_HAD_CONNECTED, UiLanguage::English), "had connected\xEF\xBC\x81");
  EXPECT_EQ(UiLanguageForLocale("zh_CN.UTF-8"), UiLanguage::SimplifiedChinese);
  EXPECT_EQ(UiLanguageForLocale("C.UTF-8"), UiLanguage::English);
}

// A dialog without session or network: PIN entry only.
struct PinDialog {
  // The settings member is built from the mode's ini text before this body runs, so the process
  // state and g_settings are reset with that ini already in place. Creating the controller first
  // would let it start from whatever an earlier test left behind.
  explicit PinDialog(int mode) : settings(test::ModeIni(mode)) {
    ResetProcessState();
    g_settings.ResetToInitial();
    MainDialogDeps d;
    // One recording view plays both the dialog and the list, so a test finds texts, timers, boxes
    // and the selected row in one place.
    d.view = &view;
    d.listView = &view;
    d.self = &poster;
    d.devices = &devices;
    // A fixed address makes the Pin8 results predictable: it supplies the leading 192.168 of the
    // searched address.
    d.thisPcAddress = [] { return std::string("192.168.48.7"); };
    controller = std::make_unique<MainDialogController>(std::move(d));
    controller->Initialize();
  }
  void Type(const std::string& chars) {
    // Going through unsigned char keeps bytes above 127 positive; a plain signed char would reach
    // OnChar as a negative code.
    for (char c : chars) controller->OnChar(static_cast<unsigned char>(c));
  }
  // Pin6 tests call this with (6, 1) and Pin8 tests with (8, 0), because Pin6 leaves the first and
  // last entries of IDC_PIN_BOXES unused. An empty box contributes "-".
  std::string Boxes(int count, int first) const {
    std::string s;
    for (int i = 0; i < count; ++i) s += view.Text(ctl::IDC_PIN_BOXES[first + i]);
    return s;
  }
  TempSettings settings;
  RecordingView view;
  QueueEventPoster poster;
  DeviceListDlgManager devices{nullptr};
  // Declared last so that it is destroyed first: the controller was given pointers to view, poster
  // and devices, and they have to outlive it.
  std::unique_ptr<MainDialogController> controller;
};

TEST(PinEntry, TypingBackspaceAndNonDigits) {
  PinDialog d(0);  // Pin6: boxes 1037, 1039 … 1043
  EXPECT_TRUE(d.view.Visible(ctl::IDC_PADLOCK));
  EXPECT_EQ(d.view.Text(ctl::IDC_PROMPT), "Please Input the PinCode:\n");
  EXPECT_FALSE(d.view.Visible(ctl::IDC_PIN_BOXES[0]));
  d.Type("12a 345");  // letters and spaces are ignored
  EXPECT_EQ(d.Boxes(6, 1), "12345-");
  d.Type("\b\b");
  // The position counts the digits held, so it is also the offset of the next box to fill: five
  // digits less two backspaces leaves 3.
  EXPECT_EQ(d.controller->PinPosition(), 3);
  EXPECT_EQ(d.Boxes(6, 1), "123---");
  d.Type("\b\b\b\b");  // a backspace at 0 keeps 0 and clears the first box
  EXPECT_EQ(d.controller->PinPosition(), 0);
  EXPECT_EQ(d.Boxes(6, 1), "------");
}

TEST(PinEntry, SixthDigitSendsAndClearsAtOnce) {
  PinDialog d(0);
  d.Type("123456");  // no query client here: nothing is sent, the boxes clear anyway
  EXPECT_EQ(d.controller->PinPosition(), 0);
  EXPECT_EQ(d.Boxes(6, 1), "------");
  // Unlike the eighth digit of Pin8, the sixth digit of Pin6 asks the view for no pause before
  // clearing.
  EXPECT_TRUE(d.view.Pauses().empty());
  EXPECT_FALSE(d.view.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
}

TEST(PinEntry, EighthDigitPausesThenSearchesTheCodedAddress) {
  PinDialog d(1);
  EXPECT_TRUE(d.view.Visible(ctl::IDC_PIN_BOXES[0]));
  EXPECT_TRUE(d.view.Visible(ctl::IDC_PIN_BOXES[7]));
  d.Type("1206005");
  EXPECT_EQ(d.Boxes(8, 0), "1206005-");
  d.Type("3");
  EXPECT_EQ(d.view.Pauses(), std::vector<int>{500});
  EXPECT_EQ(d.Boxes(8, 0), "--------");
  // The search starts only when the posted event is handled, after the pause.
  auto e = d.poster.WaitNext(std::chrono::milliseconds(100));
  ASSERT_TRUE(e);
  // The event carries no digits, only its code and 0. The boxes are already cleared by now, so the
  // controller has to keep the finished PIN itself until this event comes back through OnMessage.
  EXPECT_EQ(*e, (PostedEvent{WM_EVENT_NSRV, WM_EV_NSRV_PIN8, 0}));
  d.controller->OnMessage(e->message, e->wparam, e->lparam);
  EXPECT_TRUE(d.view.Boxes().empty());  // 192.168.48.57 is valid: probed, no box
  // The next digits start a new PIN.
  d.Type("1234567899");
  // Ten digits were typed: the first eight complete a PIN and clear the boxes, and the remaining
  // "99" opens the next one.
  EXPECT_EQ(d.Boxes(8, 0), "99------");
}

TEST(PinEntry, CodedNumberAbove255IsRefusedAsInvalidIp) {
  PinDialog d(1);
  d.Type("99999999");
  auto e = d.poster.WaitNext(std::chrono::milliseconds(100));
  ASSERT_TRUE(e);
  // The digits decode to 192.168.900.900. The refusal comes while the posted event is handled, not
  // while typing, so the message box appears after the pause.
  d.controller->OnMessage(e->message, e->wparam, e->lparam);
  ASSERT_EQ(d.view.Boxes().size(), 1u);
  EXPECT_EQ(d.view.Boxes()[0], (std::pair<std::string, std::string>{"Invalid IP", "ERROR"}));
}

TEST(PinEntry, CastModeIgnoresTyping) {
  PinDialog d(2);
  d.Type("12345678");
  EXPECT_EQ(d.controller->PinPosition(), 0);
  EXPECT_TRUE(d.view.Pauses().empty());
  EXPECT_TRUE(d.poster.Drain().empty());
  // Initialize starts this timer in cast mode, where it serves the device list. After a Pin6 entry
  // the same timer is expected to be stopped.
  EXPECT_TRUE(d.view.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
}

TEST(PinEntry, EmptyListTickShowsNoDeviceAndStopsTheTimer) {
  PinDialog d(2);
  // The tick is delivered by hand, so the test does not wait for real time. Finding the list
  // empty, the handler shows the status text and stops its own timer.
  d.controller->OnTimer(ctl::TIMER_LIST_AND_IDLE);
  EXPECT_TRUE(d.view.Visible(ctl::IDC_STATUS));
  EXPECT_EQ(d.view.Text(ctl::IDC_STATUS), "No Found Device,Please Check!");
  EXPECT_FALSE(d.view.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
}

TEST(MenuCommands, ManageNeedsAValidAddressAndDialogsOpenOnce) {
  PinDialog d(2);
  d.controller->OnCommand(32771);  // no current record
  ASSERT_EQ(d.view.Boxes().size(), 1u);
  EXPECT_EQ(d.view.Boxes()[0].first, "Invalid IP");
  d.controller->OnCommand(32781);
  d.controller->OnCommand(32781);
  // Two identical commands open one dialog. InputDialogs remembers that the kind is open until
  // Closed is called for it.
  EXPECT_EQ(d.view.Inputs(), std::vector<InputDialogKind>{InputDialogKind::SearchIp});
  EXPECT_EQ(g_charForwarding.load(), 0);
  // Enter with an address that is not IPv4: "Invalid IP" from the device list, dialog closes.
  EXPECT_TRUE(InputDialogs::Instance().Submit(InputDialogKind::SearchIp, "10.0.0"));
  InputDialogs::Instance().Closed(InputDialogKind::SearchIp);
  EXPECT_EQ(g_charForwarding.load(), 1);
  EXPECT_EQ(d.view.Boxes().back().first, "Invalid IP");
  d.controller->OnCommand(32781);
  EXPECT_EQ(d.view.Inputs().size(), 2u);
  // InputDialogs is one instance for the whole process. Leaving SearchIp marked open would make a
  // later test's command 32781 do nothing and keep character forwarding off.
  InputDialogs::Instance().Closed(InputDialogKind::SearchIp);
}

// Records what the manager-password dialog hands to the manager window.
class RecordingHooks : public MainDialogHooks {
 public:
  void ShowSettingMenu(MainDialogAccess&, int, int) override {}
  void OnSettingMenuEvent(MainDialogAccess&, int id) override { commands.push_back(id); }
  void InitManagerDlg(const std::string& password, const std::string& ip) override { logins.emplace_back(password, ip); }
  std::vector<int> commands;
  std::vector<std::pair<std::string, std::string>> logins;
};

// The main dialog as the menu code sees it; only handed through here.
class NoAccess : public MainDialogAccess {
 public:
  NativeWindow Window() override { return nullptr; }
  EventPoster* Poster() override { return nullptr; }
  SessionSettingsHook* Session() override { return nullptr; }
  void RequestRebuild() override {}
  void RequiredVersion(int*, int*, int*) override {}
  std::string ReceiverVersionText() override { return {}; }
  void Command(int) override {}
  uint32_t SentFrameCounter() override { return 0; }
};

TEST(MenuCommands, ManagePasswordGoesToTheManagerWindowAndOtherIdsToTheMenu) {
  TempSettings settings(test::ModeIni(2) + "DefaultManagerPwd=24682468\n");
  ResetProcessState();
  g_settings.ResetToInitial();
  RecordingView view;
  QueueEventPoster poster;
  DeviceListDlgManager devices(nullptr);
  RecordingHooks hooks;
  NoAccess access;
  MainDialogDeps d;
  d.view = &view;
  d.listView = &view;
  d.self = &poster;
  d.devices = &devices;
  d.hooks = &hooks;
  d.access = &access;
  MainDialogController controller(std::move(d));
  controller.Initialize();
  // There is no Attach call here, unlike in the DeviceList tests: setting up the controller has
  // already connected the device list to the view. Selecting the row and then calling OnClickItem
  // makes this record the current one, which command 32771 requires.
  devices.OnDeviceFound(ReceiverRecord::Make(0, "10.1.2.3", "Room", "2.0"));
  view.Select("10.1.2.3");
  devices.OnClickItem();

  controller.OnCommand(32771);
  ASSERT_EQ(view.Inputs(), std::vector<InputDialogKind>{InputDialogKind::ManagerPassword});
  InputDialogs& inputs = InputDialogs::Instance();
  EXPECT_EQ(inputs.InitialText(InputDialogKind::ManagerPassword), "24682468");
  EXPECT_EQ(inputs.AddressText(), "10.1.2.3");
  // The address was fixed when the dialog opened; Submit supplies the password alone, and the hook
  // receives the two together.
  EXPECT_TRUE(inputs.Submit(InputDialogKind::ManagerPassword, "any text at all"));  // no rule here
  inputs.Closed(InputDialogKind::ManagerPassword);
  EXPECT_EQ(hooks.logins, (std::vector<std::pair<std::string, std::string>>{{"any text at all", "10.1.2.3"}}));

  for (int id : {32772, 32775, 32786, 32790, 32791, 32792, 32770}) controller.OnCommand(id);
  // 32771, sent earlier, is absent too: the controller handles it itself instead of passing it to
  // the menu.
  EXPECT_EQ(hooks.commands, (std::vector<int>{32772, 32786, 32791}));  // unused and out-of-range ids dropped
}

TEST(DeviceList, DedupByAddressRowPickingAndAutoConnectLookup) {
  RecordingView view;
  QueueEventPoster poster;
  DeviceListDlgManager devices(nullptr);
  devices.Attach(&poster, &view, 2);
  const std::string longName(47, 'n');
  for (int round = 0; round < 10; ++round) {
    devices.OnDeviceFound(ReceiverRecord::Make(1, "127.0.0.1", "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "2.1.7@"));
    devices.OnDeviceFound(ReceiverRecord::Make(2, "127.0.0.2", longName, "\xFF\xFE"));
  }
  // Twenty reports came in, but the address is the key, so two rows remain, in order of first
  // arrival. The repeats post no update event either, which spares the window needless redraws.
  ASSERT_EQ(devices.Rows().size(), 2u);
  EXPECT_EQ(devices.Rows()[1].NameText(), longName);
  EXPECT_EQ(poster.Drain().size(), 2u);  // one WM_EV_DL_UPDATE per new receiver

  devices.OnListNotify(ctl::NM_DBLCLK);  // nothing selected: nothing happens
  EXPECT_TRUE(poster.Drain().empty());
  devices.OnListNotify(ctl::NM_RCLICK);  // the menu event needs no selection
  EXPECT_EQ(poster.Drain(), (std::vector<PostedEvent>{{WM_EVENT_DEVLISTDLG, WM_EV_DL_MENU, 0}}));
  view.Select("127.0.0.2");
  // A click first makes the selected row the current record and then posts the event. The event
  // holds no row or address, so its handler depends on CurrentRecord being set by then.
  devices.OnListNotify(ctl::NM_CLICK);
  EXPECT_EQ(poster.Drain(), (std::vector<PostedEvent>{{WM_EVENT_DEVLISTDLG, WM_EV_DL_SELECT, 0}}));
  EXPECT_EQ(devices.CurrentRecord().IpText(), "127.0.0.2");

  devices.FindAutoConnectAddress("127.0.0.9");
  EXPECT_TRUE(poster.Drain().empty());
  devices.FindAutoConnectAddress("127.0.0.1");
  EXPECT_EQ(poster.Drain(), (std::vector<PostedEvent>{{WM_EVENT_DEVLISTDLG, WM_EV_DL_AUTOCNT, 0}}));
  EXPECT_EQ(devices.CurrentRecord().status, 1);

  devices.Clear();
  EXPECT_TRUE(devices.Rows().empty());
  EXPECT_EQ(devices.CurrentRecord().IpText(), "");
  devices.FindAutoConnectAddress("127.0.0.1");  // empty list
  EXPECT_TRUE(poster.Drain().empty());
}

TEST(DeviceList, RowsAreActedOnByTheAddressTheyShowNotTheirNumber) {
  RecordingView view;
  QueueEventPoster poster;
  DeviceListDlgManager devices(nullptr);
  devices.Attach(&poster, &view, 2);
  devices.OnDeviceFound(ReceiverRecord::Make(1, "127.0.0.1", "Room A", "2.1.7"));
  devices.OnDeviceFound(ReceiverRecord::Make(2, "127.0.0.2", "Room B", "2.1.7"));
  // Draining removes the update events of the two new rows, so the later comparison sees just what
  // the double click posts.
  poster.Drain();
  // The user picks the first row, "127.0.0.1"; before the list is drawn again the search
  // restarts and the receivers answer in the other order.
  view.Select("127.0.0.1");
  devices.Clear();
  devices.OnDeviceFound(ReceiverRecord::Make(2, "127.0.0.2", "Room B", "2.1.7"));
  devices.OnDeviceFound(ReceiverRecord::Make(1, "127.0.0.1", "Room A", "2.1.7"));
  poster.Drain();
  // The first row now holds 127.0.0.2. Acting on the row number would connect to Room B although
  // the user picked Room A.
  devices.OnListNotify(ctl::NM_DBLCLK);
  EXPECT_EQ(poster.Drain(), (std::vector<PostedEvent>{{WM_EVENT_DEVLISTDLG, WM_EV_DL_CONNECT, 0}}));
  EXPECT_EQ(devices.CurrentRecord().IpText(), "127.0.0.1");
  EXPECT_EQ(devices.CurrentRecord().NameText(), "Room A");
  // A row whose receiver is no longer listed connects nothing.
  view.Select("127.0.0.1");
  devices.Clear();
  devices.OnDeviceFound(ReceiverRecord::Make(2, "127.0.0.2", "Room B", "2.1.7"));
  poster.Drain();
  devices.OnListNotify(ctl::NM_DBLCLK);
  devices.OnListNotify(ctl::NM_CLICK);
  EXPECT_TRUE(poster.Drain().empty());
  // Clear emptied the current record, and a selection that matches no row leaves it empty instead
  // of falling back to a neighbouring row.
  EXPECT_EQ(devices.CurrentRecord().IpText(), "");
}

TEST(DeviceList, Pin8AnswerIsConnectedNotListed) {
  RecordingView view;
  QueueEventPoster poster;
  DeviceListDlgManager devices(nullptr);
  devices.Attach(&poster, &view, 1);
  // The third argument of Attach is the mirror mode. In mode 1 the same call takes another path:
  // the answer becomes the current record at once and WM_EV_NSRV_FINDIP is posted in place of a
  // list update.
  devices.OnDeviceFound(ReceiverRecord::Make(0, "10.0.0.5", "Room", "1.0"));
  EXPECT_TRUE(devices.Rows().empty());
  EXPECT_EQ(devices.CurrentRecord().IpText(), "10.0.0.5");
  EXPECT_EQ(poster.Drain(), (std::vector<PostedEvent>{{WM_EVENT_NSRV, WM_EV_NSRV_FINDIP, 0}}));
  devices.OnSearchFailed();
  ASSERT_EQ(view.Boxes().size(), 1u);
  // The pair holds the text first and the title second.
  EXPECT_EQ(view.Boxes()[0].second, "Message");
}

}  // namespace
}  // namespace castora
