/*
 * Runs the settings, about, debug, info and version controllers against a recording view, so no
 * window is needed and a test can read back each text, check mark, timer and destroy call. A test
 * opens a controller with OnInit, plays the user through the view and the command, click or timer
 * handlers, then looks at the view and at process-wide state such as g_settings, g_trace and
 * g_charForwarding. The settings tests also follow each value into the profile file and back
 * through LoadSettings. Since that state is shared by the whole process, tests that change the
 * language or the switches put them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "recording_dialog_view.h"
#include "shell/utf8_cut.h"
#include "tests/support/settings_fixture.h"
#include "ui/core/string_table.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/debug_dialog.h"
#include "ui/dialogs/info_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/dialogs/version_info_dialog.h"

using namespace castora;
using castora::testing::RecordingView;
using namespace settings_dlg;

// 1 where the system's private-profile functions read the file (Windows).
#ifndef CASTORA_TEST_SYSTEM_PROFILE
#define CASTORA_TEST_SYSTEM_PROFILE 0
#endif
// A constant rather than an #if, so that a row in a case table can choose its expected value with
// a plain conditional expression.
constexpr bool kSystemProfile = CASTORA_TEST_SYSTEM_PROFILE;

namespace {

// Ties the controller to the recording view the way a window would. The view is declared before
// the controller, so it is still there when the controller goes.
class SettingsDialogTest : public castora::testing::SettingsFixture {
 protected:
  // May be called repeatedly in one test: the controller is replaced, while the view and the
  // rebuild count carry on. The destroy hook looks up the controller when it runs, so it reaches
  // the current one, and a single OnCommand also plays the OnDestroy steps.
  void Open() {
    controller = std::make_unique<SettingsDialogController>(view, [this] { ++rebuilds; });
    view.onDestroy = [this] { controller->OnDestroy(); };
    controller->OnInit();
  }
  RecordingView view;
  std::unique_ptr<SettingsDialogController> controller;
  int rebuilds = 0;
};

}  // namespace

TEST_F(SettingsDialogTest, OpensWithTheValuesInMemory) {
  WriteFile({{"QueryServerIP", "10.1.2.3"}, {"QueryServerPort", "4000"}, {"PingTOut", "25"},
             {"AutoCntingIP", "10.0.0.7"}, {"AutoRevMirrorIP", "10.0.0.8"}, {"AutoCntRevMEnable", "1"}});
  LoadSettings();
  // Starts at 1 so that the 0 expected below can only come from opening the dialog.
  g_charForwarding = 1;
  Open();
  EXPECT_EQ(g_charForwarding, 0);
  EXPECT_EQ(view.Text(IDC_QUERY_SERVER_IP), "10.1.2.3");
  EXPECT_EQ(view.Text(IDC_QUERY_SERVER_PORT), "4000");
  EXPECT_EQ(view.Text(IDC_CONNECTING_IP), "10.0.0.7");
  EXPECT_EQ(view.Text(IDC_REV_MIRROR_IP), "10.0.0.8");
  EXPECT_EQ(view.Text(IDC_TIMEOUT), "25");
  EXPECT_TRUE(view.IsChecked(IDC_AUTO_ENABLE));
  // A click on the box changes the in-memory value at once.
  view.SetChecked(IDC_AUTO_ENABLE, false);
  controller->OnEnableClicked();
  EXPECT_EQ(g_settings.autoCntRevMEnable, 0);
}

TEST_F(SettingsDialogTest, CloseBoxWritesEveryFieldCutsAndRebuilds) {
  LoadSettings();
  // Starts at 0 so that the 1 expected after closing must come from the ticked box.
  g_autorevm.Enable = 0;
  Open();
  view.SetText(IDC_QUERY_SERVER_IP, "127.0.0.1");
  view.SetText(IDC_QUERY_SERVER_PORT, "123456");  // six digits: five are kept
  view.SetText(IDC_CONNECTING_IP, "10.9.8.7");
  view.SetText(IDC_REV_MIRROR_IP, "10.9.8.6");
  view.SetChecked(IDC_AUTO_ENABLE, true);
  view.SetText(IDC_TIMEOUT, "1234");  // four digits: three are kept
  // Cancel stores the fields just as IDOK does in the tests below; closing has no path that
  // discards the edits.
  controller->OnCommand(IDCANCEL);

  EXPECT_EQ(view.destroyed, 1);
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(g_charForwarding, 1);
  EXPECT_EQ(Key("QueryServerIP"), "127.0.0.1");
  EXPECT_EQ(Key("QueryServerPort"), "12345");
  EXPECT_EQ(Key("AutoCntingIP"), "10.9.8.7");
  EXPECT_EQ(Key("AutoRevMirrorIP"), "10.9.8.6");
  EXPECT_EQ(Key("AutoCntRevMEnable"), "1");
  EXPECT_EQ(Key("PingTOut"), "123");
  // Read back at once: the query server; the rest waits for the rebuild.
  EXPECT_EQ(g_settings.QueryServerIp(), "127.0.0.1");
  EXPECT_EQ(g_settings.queryServerPort, 12345);
  // The file already holds 123, but memory keeps the 10 loaded at the start until LoadSettings
  // runs again.
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 10);
  EXPECT_EQ(g_autorevm.Enable, 1);
  // The automatic addresses come from memory, from before this dialog's edits.
  EXPECT_EQ(IpFieldText(g_autorevm.RevMirrorIP), "192.168.48.1");
  EXPECT_EQ(IpFieldText(g_autorevm.TargetIP), "192.168.48.1");
  EXPECT_EQ(IpFieldText(g_autorevm.CntingIP), "192.168.48.1");
  EXPECT_NE(traces_.find("AutoEnable:1\n"), std::string::npos);
  EXPECT_NE(traces_.find("TimeOut:123\n"), std::string::npos);

  LoadSettings();  // the rebuilt main dialog
  EXPECT_EQ(g_settings.pingTimeoutSeconds, 123);
  EXPECT_EQ(g_autorevm.Enable, 1);
  EXPECT_EQ(IpFieldText(g_autorevm.CntingIP), "10.9.8.7");
  EXPECT_EQ(IpFieldText(g_autorevm.RevMirrorIP), "10.9.8.6");
}

TEST_F(SettingsDialogTest, AnyTextIsStoredAsTypedAndReadBackByTheProfileRules) {
  // What is typed, what the file then holds, and what the program reads back. The time-out has no
  // range check: "t" is stored and loads as 0, "-50" loads as -50. The port is checked before it
  // is stored, so a refused one leaves the key untouched.
  struct Case {
    std::string server, port, timeout;
    std::string storedServer, storedPort, storedTimeout;
    int readPort, loadedTimeout;
  };
  // Two cuts apply to this one: to kMaxAddressChars when it is stored, and to kSettingsTextChars
  // when it is read into g_settings.
  const std::string longAddress(600, 'a');
  const std::string wide = "接收端服务器.例子";
  // Ports that are not ports leave the last good one (10022) in place.
  const std::vector<Case> cases = {
      {"abc", "x1", "t", "abc", "10022", "t", 10022, 0},
      {longAddress, "99999", "0", longAddress.substr(0, kMaxAddressChars), "10022", "0", 10022, 0},
      {wide, "-1", "-50", wide, "10022", "-50", 10022, -50},
      // An empty number reads as 0 with the own reader; the system's reader gives the
      // default (10 seconds) for it.
      {"", "", "", "", "10022", "", 10022, kSystemProfile ? 10 : 0},
  };
  LoadSettings();
  // Puts the port key into the file first, because each case below has its port refused and then
  // expects to find this text still there.
  WriteSettingText("QueryServerPort", "10022");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server.substr(0, 20));
    Open();
    view.SetText(IDC_QUERY_SERVER_IP, c.server);
    view.SetText(IDC_QUERY_SERVER_PORT, c.port);
    view.SetText(IDC_TIMEOUT, c.timeout);
    controller->OnCommand(IDOK);
    EXPECT_EQ(Key("QueryServerIP"), c.storedServer);
    EXPECT_EQ(Key("QueryServerPort"), c.storedPort);
    EXPECT_EQ(Key("PingTOut"), c.storedTimeout);
    EXPECT_EQ(g_settings.queryServerPort, c.readPort);
    // The reader's 255-character buffer is what the program then uses.
    EXPECT_EQ(g_settings.QueryServerIp(), CutToChars(c.storedServer, kSettingsTextChars));
    // Closing reads back only the query server, so the time-out has to be loaded before it can be
    // compared.
    LoadSettings();
    EXPECT_EQ(g_settings.pingTimeoutSeconds, c.loadedTimeout);
  }
  // One rebuild for each close, also when the port was refused.
  EXPECT_EQ(rebuilds, static_cast<int>(cases.size()));
}

TEST_F(SettingsDialogTest, PortIsDigitsFrom1To65535OrTheLastGoodOneStays) {
  // The rows depend on their order, because they share one settings file. The third row stores
  // 65535, and the refused rows after it ("80a", "0", "65536", " 443" and the empty text) expect
  // to find it again. "00443" keeps its zeros in the file and reads as 443. "123456" shows that
  // the cut comes before the range check: whole it would be refused, cut to 12345 it is accepted.
  struct Case {
    const char* typed;
    const char* stored;
    int read;
  } cases[] = {
      {"8080", "8080", 8080},   {"1", "1", 1},          {"65535", "65535", 65535},
      {"80a", "65535", 65535},  {"0", "65535", 65535},  {"65536", "65535", 65535},
      {" 443", "65535", 65535}, {"", "65535", 65535},   {"00443", "00443", 443},
      {"123456", "12345", 12345},  // six digits: five are kept, and they are a port
  };
  LoadSettings();
  for (const Case& c : cases) {
    Open();
    view.SetText(IDC_QUERY_SERVER_PORT, c.typed);
    controller->OnCommand(IDOK);
    EXPECT_EQ(Key("QueryServerPort"), c.stored) << c.typed;
    EXPECT_EQ(g_settings.queryServerPort, c.read) << c.typed;
  }
}

TEST(AboutDialog, DoubleClickGestures) {
  // Left, top, right, bottom. A click has to satisfy 100 < x < 130 and 200 < y < 230, so (101,
  // 201) is the first point inside and x = 100, x = 130 or y = 230 miss.
  const ClickArea icon{100, 200, 130, 230};
  const ClickPoint inside{115, 215};
  struct Case {
    ClickPoint click;
    LeftModifierKeys keys;
    AboutGesture want;
  };
  // The flags are control, shift and alt, in that order. Alt is needed for either window; control
  // and shift together turn info into debug, and one of them alone changes nothing.
  const Case cases[] = {
      {inside, {false, false, true}, AboutGesture::kOpenInfo},
      {inside, {true, true, true}, AboutGesture::kOpenDebug},
      {inside, {true, false, true}, AboutGesture::kOpenInfo},   // not all three: Alt alone counts
      {inside, {false, true, true}, AboutGesture::kOpenInfo},
      {inside, {true, true, false}, AboutGesture::kNone},
      {inside, {false, false, false}, AboutGesture::kNone},     // right-hand Alt is not reported as left
      {{100, 215}, {false, false, true}, AboutGesture::kNone},  // on the edge: strictly inside only
      {{130, 215}, {true, true, true}, AboutGesture::kNone},
      {{115, 230}, {false, false, true}, AboutGesture::kNone},
      {{160, 215}, {false, false, true}, AboutGesture::kNone},  // beside the icon
      {{101, 201}, {true, true, true}, AboutGesture::kOpenDebug},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyAboutDoubleClick(c.click, icon, c.keys), c.want)
        << c.click.x << "," << c.click.y << " ctl " << c.keys.control << " shift " << c.keys.shift << " alt "
        << c.keys.alt;
  }
}

TEST(AboutDialog, VersionsAndInvalidReceiver) {
  SetUiLanguage(UiLanguage::English);
  RecordingView view;
  // Both fields start with a placeholder, so the texts expected below must have been set by
  // OnInit.
  view.texts = {{about_dlg::IDC_CASTORA_VERSION, "invalid"}, {about_dlg::IDC_RECEIVER_VERSION, "invalid"}};
  AboutDialogController about(view);
  g_charForwarding = 1;
  // A receiver version of "0.0.0" is shown as the invalid text, and the three numbers are joined
  // with dots to 1.0.7.
  about.OnInit("0.0.0", 1, 0, 7);
  EXPECT_EQ(view.Text(about_dlg::IDC_RECEIVER_VERSION), "InValid");
  EXPECT_EQ(view.Text(about_dlg::IDC_CASTORA_VERSION), "1.0.7");
  EXPECT_EQ(g_charForwarding, 0);

  RecordingView second;
  second.texts = {{about_dlg::IDC_CASTORA_VERSION, "2.4.1"}};
  AboutDialogController(second).OnInit("3.1.15", 2, 4, 1);
  EXPECT_EQ(second.Text(about_dlg::IDC_RECEIVER_VERSION), "3.1.15");
  EXPECT_EQ(second.setTextCalls[about_dlg::IDC_CASTORA_VERSION], 0);  // unchanged text is left alone

  SetUiLanguage(UiLanguage::SimplifiedChinese);
  RecordingView chinese;
  AboutDialogController(chinese).OnInit("0.0.0", 1, 0, 0);
  EXPECT_EQ(chinese.Text(about_dlg::IDC_RECEIVER_VERSION), LoadUiString(ids::IDS_INVALID));
  EXPECT_NE(chinese.Text(about_dlg::IDC_RECEIVER_VERSION), "InValid");
  // The language is process-wide; later tests compare English texts.
  SetUiLanguage(UiLanguage::English);

  about.OnCommand(IDCANCEL);
  EXPECT_EQ(view.destroyed, 1);
  // Called by hand because this view was given no destroy hook, unlike the one in the settings
  // fixture.
  about.OnDestroy();
  EXPECT_EQ(g_charForwarding, 1);
}

TEST(DebugDialog, BoxesShowAndSetTheSwitchesLive) {
  ResetProcessState();
  RecordingView view;
  DebugDialogController debug(view);
  debug.OnInit();
  EXPECT_EQ(view.checked, (std::set<int>{1007, 1012}));  // "Thread SampleDestop" and "Ignore Version"
  EXPECT_EQ(g_charForwarding, 0);
  ASSERT_EQ(DebugSwitchBoxes().size(), 10u);

  for (const DebugSwitchBox& box : DebugSwitchBoxes()) {
    SCOPED_TRACE(box.label);
    // The expected value is taken from the switch itself, since some boxes start on and others
    // off.
    const int before = box.traceSwitch->load();
    view.SetChecked(box.controlId, !before);
    debug.OnCheckClicked(box.controlId);
    EXPECT_EQ(box.traceSwitch->load(), before ? 0 : 1);
  }
  EXPECT_EQ(g_trace.commandHandle, 1);
  // This box started ticked, so the pass over the boxes turned it off, whereas commandHandle went
  // from off to on.
  EXPECT_EQ(g_trace.ignoreVersion, 0);
  EXPECT_EQ(g_trace.manager, 0);  // no box of its own
  debug.OnCommand(IDOK);
  debug.OnDestroy();
  EXPECT_EQ(g_charForwarding, 1);
  ResetProcessState();
}

TEST(InfoDialog, RateFromTheSentFrameCounter) {
  // The controller reads these through the lambdas below, so the test moves the clock and the
  // counters by assignment and no real time has to pass.
  uint32_t counter = 0, now = 0;
  int path = 0, queued = 0;
  RecordingView view;
  InfoDialogController info(view, InfoSources{[&] { return counter; }, [&] { return queued; }, [&] { return path; },
                                              [&] { return now; }});
  struct Tick {
    uint32_t counter, now;
    const char* fps;
  };
  // Starts at 10:00:00.000 with counter 100.
  counter = 100;
  now = 36'000'000;
  info.OnInit();
  EXPECT_EQ(view.timers.at(info_dlg::kTimerId), 300);
  // Each row is measured against the tick before it, so the order matters. The wrapped counter
  // gives 1000 - 991 + 7 = 16 frames, and 16 * 1000 / 500 = 32. Two backward steps of the clock
  // must be told apart: 36'031'000 to 35'000'000 gives no rate, while 86'399'900 to 100 is
  // midnight and counts as 100 + 100 = 200 ms.
  const Tick ticks[] = {
      {109, 36'000'300, "30"},          // 9 frames in 300 ms
      {991, 36'030'300, "29"},          // 882 frames in 30 s
      {7, 36'030'800, "32"},            // the counter wrapped at 1000: 16 frames in 500 ms
      {8, 36'030'800, "32"},            // same time of day: no rate, nothing divided
      {10, 36'031'000, "15"},           // counted from the earlier tick: 3 frames in 200 ms
      {20, 35'000'000, "15"},           // clock set back: no rate, restart from here
      {26, 35'000'200, "30"},           // 6 frames in 200 ms
      {26, 86'399'900, "0"},            // late evening
      {56, 100, "150"},                 // midnight passed: 30 frames in 200 ms
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.now);
    counter = t.counter;
    now = t.now;
    info.OnTimer(info_dlg::kTimerId);
    EXPECT_EQ(view.Text(info_dlg::IDC_FRAMES_PER_SEC), t.fps);
  }
  info.OnTimer(9999);  // another timer: nothing
  EXPECT_EQ(view.Text(info_dlg::IDC_FRAMES_PER_SEC), "150");

  for (auto [indicator, text] : {std::pair{1, "HW"}, {2, "SW"}, {0, "UNKNOW"}, {7, "UNKNOW"}}) {
    path = indicator;
    // Gives 3, 6, 0 and 21, a new number in each round, so a count left over from the previous
    // tick would fail.
    queued = indicator * 3;
    now += 300;
    info.OnTimer(info_dlg::kTimerId);
    EXPECT_EQ(view.Text(info_dlg::IDC_VIDEO_PATH), text);
    EXPECT_EQ(view.Text(info_dlg::IDC_QUEUE_COUNT), std::to_string(queued));
  }
  // The encoder in use, as the menu names it, beside the path it takes.
  int encoder = -1;
  // Shares the view with the first controller but has a fifth source for the encoder; without that
  // source the text is the bare path, as above.
  InfoDialogController named(view, InfoSources{[&] { return counter; }, [&] { return queued; }, [&] { return path; },
                                               [&] { return now; }, [&] { return encoder; }});
  named.OnInit();
  struct Named {
    int indicator, encoder;
    const char* text;
  };
  // The encoder's name follows the path only when the path is known: indicator 0 with encoder -1
  // stays the single word.
  for (const Named& n : {Named{2, kEncoderX264, "SW x264"}, Named{2, kEncoderOpenH264, "SW OpenH264"},
                         Named{1, kEncoderHwMft, "HW hwMFT"}, Named{0, -1, "UNKNOW"}}) {
    path = n.indicator;
    encoder = n.encoder;
    now += 300;
    named.OnTimer(info_dlg::kTimerId);
    EXPECT_EQ(view.Text(info_dlg::IDC_VIDEO_PATH), n.text);
  }
  // The last row left "UNKNOW" in the field and path at 0. The first controller, which has no
  // encoder source, would write the same word, so its tick must not set the text again.
  const int pathSets = view.setTextCalls[info_dlg::IDC_VIDEO_PATH];
  now += 300;
  info.OnTimer(info_dlg::kTimerId);
  EXPECT_EQ(view.setTextCalls[info_dlg::IDC_VIDEO_PATH], pathSets);  // unchanged: not set again

  info.OnCommand(IDOK);
  EXPECT_EQ(view.destroyed, 1);
  // Stops the timer; both controllers use the same timer id, so one call leaves the map empty.
  info.OnDestroy();
  EXPECT_TRUE(view.timers.empty());
}

TEST(VersionInfoDialog, ShowsTheFiveTexts) {
  RecordingView view;
  // The ids of the five text fields. The fourth version passed below equals this placeholder,
  // which is why its field expects no set call.
  for (int id = 1014; id <= 1018; ++id) view.texts[id] = "xxxxx";
  VersionInfoDialogController dlg(view);
  dlg.OnInit(ReceiverVersions{"sys 1", "rcv 2", "conf 3", "xxxxx", "chip 5"});
  EXPECT_EQ(view.Text(version_dlg::IDC_SYSTEM_VER), "sys 1");
  EXPECT_EQ(view.Text(version_dlg::IDC_RECEIVER_VER), "rcv 2");
  EXPECT_EQ(view.Text(version_dlg::IDC_CONFIG_VER), "conf 3");
  EXPECT_EQ(view.setTextCalls[version_dlg::IDC_MANAGER_VER], 0);
  EXPECT_EQ(view.Text(version_dlg::IDC_CHIPSET), "chip 5");
  dlg.OnCommand(IDCANCEL);
  EXPECT_EQ(view.destroyed, 1);
}
