// The main dialog's flows against the real session, mirroring run, LAN finder and query
// client, with the receiver emulator on 127.0.0.1 (its fixed ports: LOCKS loopback_ports).
// The LAN search broadcasts: these tests run only in a loopback-only network namespace
// (the test runner starts them in one).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "capture/x11/x11_display_services.h"
#include "platform/window_messages.h"
#include "session/receiver_protocol.h"
#include "shell/process_state.h"
#include "shell/settings_values.h"
#include "tests/ui/recording_view.h"
#include "tests/ui/temp_settings.h"
#include "tools/receiver-emu/discovery/lan_responder.h"
#include "tools/receiver-emu/discovery/query_server_emu.h"
#include "tools/receiver-emu/receiver_emulator.h"
#include "ui/core/control_ids.h"
#include "ui/core/device_list_dlg_manager.h"
#include "ui/core/input_dialogs.h"
#include "ui/core/live/live_device_finder.h"
#include "ui/core/live/live_mirroring_run.h"
#include "ui/core/live/live_query_client.h"
#include "ui/core/live/live_session.h"
#include "ui/core/main_dialog_controller.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
using test::RecordingView;

// The numbers go into the settings through ModeIni and also serve as the parameter of the
// connection-lost tests.
constexpr int kPin6 = 0, kPin8 = 1, kCast = 2;
const std::string kReceiverName = "Room A";

// Runs the controller with live parts but a recording view. Events from those parts wait in
// poster_ until a Pump call hands them to the controller on the test's thread, so nothing posted
// is handled between two pumps. Dialog timers are fired by calling OnTimer, which lets a test pass
// a time limit without waiting for it.
class FlowsTest : public ::testing::Test {
 protected:
  struct Setup {
    int mode = kCast;
    std::string ini;                 // extra settings lines
    emu::Behaviour behaviour;
    // What the LAN responder announces in the search. It is set apart from behaviour.version,
    // which belongs to the emulated receiver.
    std::string lanVersion = "2.1.7";
    VersionNumbers own{1, 0, 0};
  };

  // Writes the settings, resets the process-wide state and starts the receiver side before the
  // controller is initialised. The short PingTOut keeps the heartbeat test quick; a test's own
  // lines follow it.
  void Open(const Setup& s) {
    settings_ = std::make_unique<test::TempSettings>(test::ModeIni(s.mode) + "PingTOut=3\n" + s.ini);
    ResetProcessState();
    g_settings.ResetToInitial();
    InstallX11DisplayServices();  // the test's X display is what gets mirrored
    emu::Options o;
    o.behaviour = s.behaviour;
    // Set after the test's behaviour is copied, so media decoding is off whatever the test asked
    // for.
    o.behaviour.decodeMedia = false;
    emulator_ = std::make_unique<emu::ReceiverEmulator>(o);
    ASSERT_TRUE(emulator_->Start());
    emu::LanResponderConfig lan;
    lan.name = kReceiverName;
    lan.version = s.lanVersion;
    lan_ = std::make_unique<emu::LanResponder>(lan);
    ASSERT_TRUE(lan_->Start());
    devices_ = std::make_unique<DeviceListDlgManager>(
        [](DeviceFinderSink* sink) { return std::make_unique<LiveDeviceFinder>(sink); });

    MainDialogDeps d;
    d.view = &view_;
    d.listView = &view_;
    d.self = &poster_;
    // The dependencies hold plain pointers to members of this fixture, so those objects have to
    // outlive the controller.
    d.devices = devices_.get();
    d.run = &run_;
    d.makeSession = [](EventPoster* dialog, int ping) -> std::unique_ptr<SessionPort> {
      return std::make_unique<LiveSession>(*dialog, ping, SessionDevices{});
    };
    d.makeQueryClient = [](EventPoster* dialog) -> std::unique_ptr<QueryClientPort> {
      return std::make_unique<LiveQueryClient>(dialog);
    };
    d.thisPcAddress = [] { return std::string("127.0.0.1"); };
    d.ownVersion = s.own;
    controller_ = std::make_unique<MainDialogController>(std::move(d));
    controller_->Initialize();
  }

  void TearDown() override {
    // The controller goes first because it points at devices_, run_, view_ and poster_, and
    // because its session can then close against a receiver that still runs. The checks below
    // allow a call before Open has made anything.
    controller_.reset();  // the shutdown sequence
    devices_.reset();
    if (query_) query_->Stop();
    if (lan_) lan_->Stop();
    if (emulator_) emulator_->Stop();
  }

  // Hands every posted event to the controller until pred holds.
  bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before each event, so a condition that already holds handles
    // nothing, and events behind the one that fulfilled it stay queued. WaitNext returns after 50
    // ms at the latest, which keeps the deadline check regular.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (auto e = poster_.WaitNext(50ms)) controller_->OnMessage(e->message, e->wparam, e->lparam);
    }
    return true;
  }
  void PumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    // The limit is a second longer than the span, so the condition ends the loop and not the
    // timeout.
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
  }
  // Empty while the dialog has no session.
  std::optional<SharingStatus> Status() {
    // Asked for anew on each call, since the controller's session comes and goes while events are
    // pumped.
    if (!controller_->Session()) return std::nullopt;
    return controller_->Session()->DeviceStatus();
  }
  void Type(const std::string& digits) {
    for (char c : digits) controller_->OnChar(static_cast<unsigned char>(c));
  }
  bool BoxShown(const std::string& text) {
    // Looks through all boxes recorded so far, by their text and not their title; an earlier box
    // with the same text counts too.
    for (const auto& b : view_.Boxes())
      if (b.first == text) return true;
    return false;
  }
  // Cast: waits for the listed receiver and picks it.
  void PickListedReceiver() {
    // Exactly one row is required, so a receiver listed twice would fail here.
    ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_LIST) && devices_->Rows().size() == 1; }));
    view_.Select("127.0.0.1");
    // Selecting a row in the recording view does not tell the controller; the click notification
    // does.
    controller_->OnListNotify(ctl::NM_CLICK);
    ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_BT_CONNECT); }));
  }
  // The session takes a mirror command only once the receiver accepted this sender.
  void WaitReadyToShare() {
    // The sender's state is not reached through the session port, so the session is cast to the
    // live type that makeSession creates.
    auto* session = dynamic_cast<LiveSession*>(controller_->Session());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return session->Sender().MirrorStateNow() == STATUS_WAIT_SENDING; }));
  }
  // Asks for both the button's new text and a running transmission, since the two could change at
  // different moments.
  bool Sharing() { return view_.Text(ctl::IDC_BT_MIRROR) == "DisMirror" && run_.Transmitting(); }
  // Reaches the mirroring view in the given mode.
  void MirrorIn(int mode) {
    if (mode == kCast) {
      PickListedReceiver();
      controller_->OnCommand(ctl::IDC_BT_MIRROR);
    } else if (mode == kPin8) {
      Type("00000001");  // K = 0: 127.0.0.1
    } else {
      Type("123456");
    }
    ASSERT_TRUE(PumpUntil([&] { return Sharing(); })) << view_.Text(ctl::IDC_STATUS);
  }

  // Members are destroyed in reverse order, so the controller goes before what it points at, and
  // the settings go last.
  std::unique_ptr<test::TempSettings> settings_;
  RecordingView view_;
  QueueEventPoster poster_;
  LiveMirroringRun run_;
  std::unique_ptr<emu::ReceiverEmulator> emulator_;
  std::unique_ptr<emu::LanResponder> lan_;
  std::unique_ptr<emu::QueryServerEmu> query_;
  std::unique_ptr<DeviceListDlgManager> devices_;
  std::unique_ptr<MainDialogController> controller_;
};

TEST_F(FlowsTest, CastListSelectConnectMirrorStopDisconnect) {
  Open({.mode = kCast, .lanVersion = "2.1.7@"});
  EXPECT_TRUE(view_.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
  PickListedReceiver();
  PumpFor(500ms);  // many broadcast rounds, still one row
  EXPECT_EQ(devices_->Rows().size(), 1u);
  EXPECT_EQ(view_.Text(ctl::IDC_BT_CONNECT), "Connect");
  EXPECT_EQ(view_.Text(ctl::IDC_BT_MIRROR), "Mirror");
  EXPECT_TRUE(view_.Enabled(ctl::IDC_BT_MIRROR));

  controller_->OnCommand(ctl::IDC_BT_CONNECT);
  ASSERT_TRUE(PumpUntil([&] { return view_.Text(ctl::IDC_BT_CONNECT) == "DisConnect"; }));
  // The bytes EF BC 81 are the UTF-8 form of the full-width exclamation mark U+FF01; the mirroring
  // status uses the plain one.
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), kReceiverName + " had connected\xEF\xBC\x81\n");
  EXPECT_FALSE(view_.Visible(ctl::IDC_LIST));
  EXPECT_TRUE(view_.Visible(ctl::IDC_BT_REVMIRROR));  // "@" in the version: capable
  EXPECT_EQ(view_.Text(ctl::IDC_BT_REVMIRROR), "Rev-Mirror");
  // Connect alone opens a session without sharing; that takes the Mirror command further down.
  EXPECT_FALSE(emulator_->GetStats().sharing);

  WaitReadyToShare();
  controller_->OnCommand(ctl::IDC_BT_MIRROR);
  ASSERT_TRUE(PumpUntil([&] { return Sharing(); }));
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), kReceiverName + " is mirroring!\n");
  EXPECT_TRUE(view_.Minimised());
  EXPECT_FALSE(view_.Visible(ctl::IDC_BT_REVMIRROR));
  // Counted by the receiver, so this proves that video travelled the whole way and not just that
  // the dialog changed.
  EXPECT_TRUE(emulator_->WaitVideoFrames(10, 20s));
  EXPECT_GT(emulator_->GetStats().lastSyncWidth, 0);

  controller_->OnCommand(ctl::IDC_BT_MIRROR);  // DisMirror
  ASSERT_TRUE(PumpUntil([&] { return view_.Text(ctl::IDC_BT_MIRROR) == "Mirror"; }));
  // Stopping the mirroring keeps the connection: the status returns to "had connected", and it
  // takes the second button to bring the list back.
  EXPECT_FALSE(run_.Transmitting());
  EXPECT_FALSE(view_.Minimised());
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), kReceiverName + " had connected\xEF\xBC\x81\n");

  controller_->OnCommand(ctl::IDC_BT_CONNECT);  // DisConnect
  ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_LIST) && view_.Text(ctl::IDC_BT_CONNECT) == "Connect"; }));
  EXPECT_EQ(Status(), SharingStatus::kNotConnected);
  EXPECT_FALSE(view_.Visible(ctl::IDC_STATUS));
  EXPECT_FALSE(view_.Visible(ctl::IDC_BT_REVMIRROR));
}

TEST_F(FlowsTest, ReceiverWithoutAtSignNeverShowsRevMirror) {
  // The default version has no "@", so the missing button is checked together with the
  // controller's own flag.
  Open({.mode = kCast});
  PickListedReceiver();
  controller_->OnCommand(ctl::IDC_BT_CONNECT);
  ASSERT_TRUE(PumpUntil([&] { return view_.Text(ctl::IDC_BT_CONNECT) == "DisConnect"; }));
  EXPECT_FALSE(view_.Visible(ctl::IDC_BT_REVMIRROR));
  EXPECT_FALSE(controller_->ReverseCapable());
}

TEST_F(FlowsTest, Pin8CodedAddressIsProbedAndConnectedWithEmptyPassword) {
  Open({.mode = kPin8});
  Type("00000001");  // K = 0: the last numbers are 000 and 001 → 127.0.0.1
  EXPECT_EQ(view_.Pauses(), std::vector<int>{500});
  ASSERT_TRUE(PumpUntil([&] { return Sharing(); }));
  EXPECT_TRUE(devices_->Rows().empty());  // answered, connected, never listed
  EXPECT_FALSE(view_.Visible(ctl::IDC_PROMPT));
  EXPECT_TRUE(view_.Visible(ctl::IDC_PADLOCK));
  // Password mode 1: SET_PASSWORD with an empty password, no QUERY_PASSWORD.
  ASSERT_TRUE(emulator_->WaitForPacket(
      [](const proto::CommandPacket& p) {
        // The fifth byte is 0 for the empty password here, and 6 for the six-digit PIN in the Pin6
        // test.
        return proto::KindOf(p) == proto::kKindRequest && proto::CodeOf(p) == proto::SET_PASSWORD && p[4] == 0;
      },
      5s));
  // The short wait is enough, because sharing has already begun and a password query would have
  // come before that.
  EXPECT_FALSE(emulator_->WaitForRequest(proto::QUERY_PASSWORD, 10ms));
  EXPECT_TRUE(emulator_->WaitVideoFrames(5, 20s));
}

TEST_F(FlowsTest, Pin6QueryServerAnswers) {
  emu::Behaviour b;
  b.requirePassword = true;
  b.password = "123456";
  Open({.mode = kPin6, .ini = "QueryServerIP=127.0.0.1\nQueryServerPort=10022\n", .behaviour = b});
  const std::string server = "127.0.0.1:10022 ";

  // Server down: the connect fails at once.
  Type("111111");
  ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_STATUS); }));
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), server + "fail to connect\xEF\xBC\x81\n");
  EXPECT_TRUE(view_.TimerRunning(ctl::TIMER_HIDE_STATUS));
  // Fired by hand to hide the status. Without this the next wait for a visible status would end at
  // once on the old message.
  controller_->OnTimer(ctl::TIMER_HIDE_STATUS);
  EXPECT_FALSE(view_.Visible(ctl::IDC_STATUS));

  query_ = std::make_unique<emu::QueryServerEmu>();
  ASSERT_TRUE(query_->Start("127.0.0.1", 10022));
  // The single PIN the server knows, with the receiver's address and name; another PIN gets the
  // "Invalid" answer.
  query_->SetAnswer("123456", {{"127.0.0.1"}, kReceiverName, ""});

  // A PIN the server does not know.
  Type("654321");
  // This timer limits the wait for the server's answer while a query is open; the answer stops it,
  // as the check after the status shows.
  EXPECT_TRUE(view_.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
  ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_STATUS); }));
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), "Invalid Pincode!\n");
  EXPECT_FALSE(view_.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
  controller_->OnTimer(ctl::TIMER_HIDE_STATUS);

  // No answer within the two seconds of timer 1002.
  query_->SetSilent(true);
  Type("123456");
  ASSERT_TRUE(view_.TimerRunning(ctl::TIMER_LIST_AND_IDLE));
  // The time limit is passed by calling the timer directly. With the server silent, nothing else
  // could end the query.
  controller_->OnTimer(ctl::TIMER_LIST_AND_IDLE);
  ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_STATUS); }));
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), server + "Timeout for connecting\n");
  controller_->OnTimer(ctl::TIMER_HIDE_STATUS);
  EXPECT_EQ(Status(), SharingStatus::kNotConnected);

  // Found: connected with the PIN as the password, mirroring at once.
  query_->SetSilent(false);
  Type("123456");
  ASSERT_TRUE(PumpUntil([&] { return Sharing(); }));
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), kReceiverName + " is mirroring!\n");
  // Once mirroring begins, the PIN entry has to be hidden completely.
  for (int id : ctl::IDC_PIN_BOXES) EXPECT_FALSE(view_.Visible(id));
  EXPECT_TRUE(emulator_->WaitForPacket(
      [](const proto::CommandPacket& p) {
        return proto::KindOf(p) == proto::kKindRequest && proto::CodeOf(p) == proto::SET_PASSWORD && p[4] == 6;
      },
      5s));
  EXPECT_TRUE(emulator_->WaitVideoFrames(5, 20s));
}

TEST_F(FlowsTest, PasswordWantedRefusedShowsIncorrectAndDisconnects) {
  emu::Behaviour b;
  b.requirePassword = true;
  b.password = "secret42";
  Open({.mode = kCast, .behaviour = b});
  PickListedReceiver();
  controller_->OnCommand(ctl::IDC_BT_MIRROR);
  ASSERT_TRUE(PumpUntil([&] { return !view_.Inputs().empty(); }));
  EXPECT_EQ(view_.Inputs()[0], InputDialogKind::DevicePassword);
  // Typed characters are not forwarded while the password box is open; forwarding comes back when
  // Closed is called.
  EXPECT_EQ(g_charForwarding.load(), 0);
  InputDialogs& inputs = InputDialogs::Instance();
  // Breaks both halves of the rule: it contains spaces and is 17 characters long.
  EXPECT_FALSE(inputs.Submit(InputDialogKind::DevicePassword, "no spaces allowed"));  // the rule box, stays open
  EXPECT_TRUE(BoxShown("The maximum length is 10, and can only be numbers or alphabet"));
  // Six letters and digits pass the rule, so this one reaches the receiver, which refuses it
  // because its password is different.
  ASSERT_TRUE(inputs.Submit(InputDialogKind::DevicePassword, "wrong1"));
  inputs.Closed(InputDialogKind::DevicePassword);
  EXPECT_EQ(g_charForwarding.load(), 1);
  ASSERT_TRUE(PumpUntil([&] { return BoxShown("Password incorrect!"); }));
  ASSERT_TRUE(PumpUntil([&] { return Status() == SharingStatus::kNotConnected && view_.Visible(ctl::IDC_LIST); }));
  EXPECT_FALSE(run_.Transmitting());
  // The refusal came before any video was sent.
  EXPECT_EQ(emulator_->GetStats().videoFrames, 0u);
}

TEST_F(FlowsTest, UnresolvableQueryServerReportsFailureAndTheDialogGoesOn) {
  // The top-level name "invalid" is reserved and never resolves, so the test does not depend on a
  // real name server.
  Open({.mode = kPin6, .ini = "QueryServerIP=no-such-host.invalid\nQueryServerPort=10022\n"});
  Type("123456");  // the connect attempt is bounded; the entry is ready again afterwards
  ASSERT_TRUE(PumpUntil([&] { return view_.Visible(ctl::IDC_STATUS); }));
  EXPECT_EQ(view_.Text(ctl::IDC_STATUS), "no-such-host.invalid:10022 fail to connect\xEF\xBC\x81\n");
  EXPECT_EQ(controller_->PinPosition(), 0);
  Type("12");
  // The first box is hidden in this mode, so the digits start at index 1: "1" goes there and "2"
  // into index 2.
  EXPECT_EQ(view_.Text(ctl::IDC_PIN_BOXES[2]), "2");
}

class ConnectionLostTest : public FlowsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConnectionLostTest, HeartbeatTimeOutResetsTheDialog) {
  const int mode = GetParam();
  Open({.mode = mode, .ini = "QueryServerIP=127.0.0.1\nQueryServerPort=10022\n"});
  if (mode == kPin6) {
    // Only this mode asks a server for the receiver's address; the other two find the receiver
    // without it.
    query_ = std::make_unique<emu::QueryServerEmu>();
    ASSERT_TRUE(query_->Start("127.0.0.1", 10022));
    query_->SetAnswer("123456", {{"127.0.0.1"}, kReceiverName, ""});
  }
  MirrorIn(mode);
  emulator_->SetSilent(true);  // no heartbeats: the session gives up after PingTOut
  // The limit of 20 s leaves ample room above the configured heartbeat time-out of 3.
  ASSERT_TRUE(PumpUntil([&] { return BoxShown("The receiver connecting Timeout!"); }, 20s));
  EXPECT_FALSE(run_.Transmitting());
  EXPECT_FALSE(view_.Minimised());
  if (mode == kCast) {
    EXPECT_EQ(view_.Text(ctl::IDC_BT_CONNECT), "Connect");
    EXPECT_EQ(view_.Text(ctl::IDC_BT_MIRROR), "Mirror");
    EXPECT_FALSE(view_.Visible(ctl::IDC_BT_REVMIRROR));
  } else {
    EXPECT_TRUE(view_.Visible(ctl::IDC_PROMPT));
    EXPECT_TRUE(view_.Visible(ctl::IDC_PIN_BOXES[1]));
    // Of the PIN boxes, the one at index 0 belongs to the 8-digit entry alone.
    EXPECT_EQ(view_.Visible(ctl::IDC_PIN_BOXES[0]), mode == kPin8);
    EXPECT_FALSE(view_.Visible(ctl::IDC_BT_CONNECT));
    EXPECT_FALSE(view_.Visible(ctl::IDC_STATUS));
  }
}

// Gives the parameterised tests readable suffixes instead of plain numbers.
std::string ModeName(const ::testing::TestParamInfo<int>& p) {
  return p.param == kPin6 ? "Pin6" : p.param == kPin8 ? "Pin8" : "Cast";
}
INSTANTIATE_TEST_SUITE_P(EachMode, ConnectionLostTest, ::testing::Values(kPin6, kPin8, kCast), ModeName);

TEST_F(FlowsTest, VersionCheckWhenIgnoreVersionIsOff) {
  struct Case {
    const char* receiver;
    bool warned;
  } cases[] = {{"1.9.3", true}, {"2.0.1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    // The receiver's ports are fixed, so the emulator of the previous case must stop before Open
    // starts another. On the first pass there is nothing to stop yet.
    TearDown();
    emu::Behaviour b;
    b.version = c.receiver;
    // With our version at 2.0.5, receiver 1.9.3 is warned about but 2.0.1 is not, although it is
    // lower too: a difference in just the last number raises no warning.
    Open({.mode = kCast, .behaviour = b, .own = {2, 0, 5}});
    // Comes after Open, which resets the process state and the settings.
    g_trace.ignoreVersion.store(0);
    PickListedReceiver();
    // The recorded boxes are not cleared between cases, so the count taken here is also the index
    // of the next new box.
    const size_t boxes = view_.Boxes().size();  // the view outlives each case
    controller_->OnCommand(ctl::IDC_BT_MIRROR);
    if (c.warned) {
      ASSERT_TRUE(PumpUntil([&] { return view_.Boxes().size() > boxes; }));
      EXPECT_EQ(view_.Boxes()[boxes],
                (std::pair<std::string, std::string>{"The Receiver Verion is Lower,Ver:1.9.3,Please Upgrade it!\n", "Warning"}));
      EXPECT_FALSE(run_.Transmitting());
      EXPECT_TRUE(emulator_->WaitForRequest(proto::REQUEST_STOP, 10s));  // sharing is asked to stop
    } else {
      ASSERT_TRUE(PumpUntil([&] { return Sharing(); }));
      EXPECT_EQ(view_.Boxes().size(), boxes);
    }
  }
}

TEST_F(FlowsTest, IdleCheckConnectsAutomaticallyWhileTheCursorRests) {
  Open({.mode = kCast, .ini = "AutoCntRevMEnable=1\nAutoRevMirrorIP=127.0.0.1\nAutoCntingIP=127.0.0.1\n"});
  ASSERT_TRUE(PumpUntil([&] { return devices_->Rows().size() == 1; }));
  view_.SetCursor({300, 200});
  controller_->OnTimer(ctl::TIMER_LIST_AND_IDLE);  // from (0, 0): moved on both axes
  view_.SetCursor({310, 210});
  controller_->OnTimer(ctl::TIMER_LIST_AND_IDLE);  // moved on both axes again
  // Gives a wrongly started connection time to show itself before the status is checked.
  PumpFor(300ms);
  EXPECT_EQ(Status(), SharingStatus::kNotConnected);
  // From (310, 210) to (400, 210) the vertical position stays the same. The cursor counts as
  // moving only when both coordinates change, so this tick finds it at rest and connects.
  view_.SetCursor({400, 210});  // moved only horizontally
  controller_->OnTimer(ctl::TIMER_LIST_AND_IDLE);
  ASSERT_TRUE(PumpUntil([&] { return view_.Text(ctl::IDC_BT_CONNECT) == "DisConnect"; }));
  EXPECT_EQ(devices_->CurrentRecord().IpText(), "127.0.0.1");
  EXPECT_FALSE(emulator_->GetStats().sharing);  // a plain connection: the room shares when it wants
  WaitReadyToShare();
  // Here the receiver starts the sharing, with no Mirror command from the dialog; the sender has
  // to be accepted first, hence the wait.
  emulator_->PressShareButton();
  ASSERT_TRUE(PumpUntil([&] { return Sharing(); }));
}

TEST_F(FlowsTest, LockDisconnectsASharingSessionAndUnlockResumesIt) {
  Open({.mode = kCast});
  MirrorIn(kCast);
  // 7 and 8 are the Windows session codes for lock and unlock.
  controller_->OnMessage(WM_EVENT_WTSSESSION, 7, 0);
  // The wish to resume is noted during the call itself, while the disconnect needs pumped events
  // to finish.
  EXPECT_TRUE(controller_->ResumeAfterUnlock());
  ASSERT_TRUE(PumpUntil([&] { return Status() == SharingStatus::kNotConnected && view_.Visible(ctl::IDC_LIST); }));
  EXPECT_FALSE(run_.Transmitting());
  // Taken after the disconnect has finished, so one more at the end means that unlocking made
  // exactly one new connection.
  const int connections = emulator_->GetStats().connections;
  controller_->OnMessage(WM_EVENT_WTSSESSION, 8, 0);
  EXPECT_FALSE(controller_->ResumeAfterUnlock());
  ASSERT_TRUE(PumpUntil([&] { return Sharing(); }));
  EXPECT_EQ(emulator_->GetStats().connections, connections + 1);
}

TEST_F(FlowsTest, LockWhileConnectedButNotSharingChangesNothing) {
  Open({.mode = kCast});
  PickListedReceiver();
  controller_->OnCommand(ctl::IDC_BT_CONNECT);
  ASSERT_TRUE(PumpUntil([&] { return view_.Text(ctl::IDC_BT_CONNECT) == "DisConnect"; }));
  controller_->OnMessage(WM_EVENT_WTSSESSION, 7, 0);
  // The unlock follows at once. A lock that had noted a wish to resume, or closed the session,
  // would show in the checks after the pumping.
  controller_->OnMessage(WM_EVENT_WTSSESSION, 8, 0);
  PumpFor(500ms);
  EXPECT_NE(Status(), SharingStatus::kNotConnected);
  EXPECT_FALSE(controller_->ResumeAfterUnlock());
  EXPECT_FALSE(emulator_->GetStats().sharing);
}

}  // namespace
}  // namespace castora
