// The manager client against the emulated manager service on 127.0.0.1:10021, inside the
// test runner's loopback-only network namespace.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "discovery/manager_client.h"
#include "discovery/md5_digest.h"
#include "discovery/message_frame.h"
#include "platform/window_messages.h"
#include "shell/process_state.h"
#include "tests/support/eventually.h"
#include "tests/support/trace_capture.h"
#include "tools/receiver-emu/discovery/manager_service_emu.h"

namespace castora {
namespace {

using namespace std::chrono_literals;
constexpr auto kWait = 5s;

using test::Eventually;

// A list view that records how often the rows changed, shows the rows as they were when
// it last drew them, and has a settable selected row.
class TestListView : public ManagerListView {
 public:
  void RowsChanged() override { ++changes; }
  std::string SelectedAddress() const override {
    return selected >= 0 && static_cast<size_t>(selected) < drawn.size() ? drawn[static_cast<size_t>(selected)].ip
                                                                          : std::string();
  }
  void Draw(const CommandHander& client) { drawn = client.Rows(); }
  std::atomic<int> changes{0};
  int selected = -1;  // the window's thread (the test's) only
  std::vector<ManagerDeviceRow> drawn;
};

PostedEvent Mgr(uintptr_t event, intptr_t status = 0) { return {WM_EVENT_MANAGER, event, status}; }

emu::ManagerServiceConfig ThreeDevices() {
  emu::ManagerServiceConfig config;
  config.password = "s3cret";
  config.server_name = "Hall \xE4\xB8\x80";
  config.display_mode = 2;
  config.lock_state = true;
  config.devices = {{"10.0.0.1", "First", 1}, {"10.0.0.2", "Second", 1}, {"10.0.0.3", "Third", 2}};
  return config;
}

class CommandHanderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.Start("127.0.0.1", emu::ManagerServiceEmu::kPort)); }

  bool Wait(uintptr_t event) { return window_.WaitFor(WM_EVENT_MANAGER, event, kWait); }

  // Start, login with the digest of the password, then ask for the information.
  void LogIn(const std::string& password = "s3cret") {
    client_.Start("127.0.0.1");
    ASSERT_TRUE(Wait(WM_EV_MGR_READER));
    ASSERT_TRUE(client_.requestAuthorze(1, "", Md5HexDigest(password)));
    ASSERT_TRUE(Wait(WM_EV_MGR_LOGIN));
    ASSERT_TRUE(client_.requestOrvaneInfo());
    ASSERT_TRUE(Wait(WM_EV_MGR_INFO));
  }

  void Select(int row) {
    list_.Draw(client_);
    list_.selected = row;
    ASSERT_TRUE(client_.OnListNotify(kListNotifyClick));
  }

  emu::ManagerServiceEmu service_{ThreeDevices()};
  QueueEventPoster window_;
  TestListView list_;
  CommandHander client_{&window_, &list_};
};

TEST_F(CommandHanderTest, LoginInformationVersionsAndPing) {
  LogIn();
  EXPECT_EQ(client_.GetToken(), "emu-token-1");
  EXPECT_EQ(client_.GetServerName(), "Hall \xE4\xB8\x80");
  EXPECT_EQ(client_.GetDisplayMode(), 2);
  EXPECT_EQ(client_.GetLockState(), 1);
  EXPECT_EQ(client_.Rows(), (std::vector<ManagerDeviceRow>{{"10.0.0.1", "First", "Connected"},
                                                           {"10.0.0.2", "Second", "Connected"},
                                                           {"10.0.0.3", "Third", "Sharing"}}));
  EXPECT_GT(list_.changes.load(), 0);
  ASSERT_TRUE(client_.requestSystemInfo());
  ASSERT_TRUE(Wait(WM_EV_MGR_VERSION));
  ManagerVersions v = client_.GetVersions();
  EXPECT_EQ(v.system, "sys-1.0");
  EXPECT_EQ(v.receiver, "2.1.7");
  EXPECT_EQ(v.configuration, "conf-3");
  EXPECT_EQ(v.administration, "admin-4");
  EXPECT_EQ(v.platform, "plat-5");
  // Pings carry the token (the service answers only logged-in, token-bearing requests).
  EXPECT_TRUE(Eventually([&] { return service_.Pings() >= 2; }));
  client_.Stop();
  EXPECT_TRUE(client_.Rows().empty());
}

TEST_F(CommandHanderTest, WrongPasswordIsRefusedAndNothingIsPosted) {
  client_.Start("127.0.0.1");
  ASSERT_TRUE(Wait(WM_EV_MGR_READER));
  ASSERT_TRUE(client_.requestAuthorze(1, "", Md5HexDigest("wrong")));
  ASSERT_TRUE(Eventually([&] { return service_.LoginsRefused() == 1; }));
  // Requests without a token are refused as well.
  ASSERT_TRUE(client_.requestOrvaneInfo());
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(window_.Drain().empty());
  EXPECT_EQ(client_.GetToken(), "");
  EXPECT_EQ(service_.Pings(), 0);
  client_.Stop();
}

TEST_F(CommandHanderTest, UpdateOfTheSecondDeviceKeepsThreeRows) {
  LogIn();
  service_.NotifyDeviceInfoUpdated("10.0.0.2", "Second", 2);
  ASSERT_TRUE(Eventually([&] { return client_.Rows().size() == 3 && client_.Rows()[1].status_text == "Sharing"; }));
  EXPECT_EQ(client_.Rows()[1], (ManagerDeviceRow{"10.0.0.2", "Second", "Sharing"}));
  EXPECT_EQ(client_.Rows()[0].status_text, "Connected");
  client_.Stop();
}

TEST_F(CommandHanderTest, ConnectNotificationForAKnownAddressKeepsOneRowUnknownStatus) {
  LogIn();
  service_.NotifyDeviceConnected("10.0.0.3", "Third again");
  ASSERT_TRUE(Eventually([&] { return client_.Rows()[2].name == "Third again"; }));
  EXPECT_EQ(client_.Rows().size(), 3u);
  EXPECT_EQ(client_.Rows()[2].status_text, "Unkown");
  service_.NotifyDeviceConnected("10.0.0.4", "Fourth");
  ASSERT_TRUE(Eventually([&] { return client_.Rows().size() == 4; }));
  EXPECT_EQ(client_.Rows()[3], (ManagerDeviceRow{"10.0.0.4", "Fourth", "Unkown"}));
  client_.Stop();
}

TEST_F(CommandHanderTest, SelectionFollowsClicksUpdatesAndDisconnects) {
  LogIn();
  window_.Drain();
  list_.selected = -1;
  EXPECT_TRUE(client_.OnListNotify(kListNotifyClick));  // nothing selected: nothing posted
  EXPECT_FALSE(client_.OnListNotify(-5));                // not handled here
  Select(2);
  EXPECT_EQ(client_.GetSelected().IpText(), "10.0.0.3");
  EXPECT_EQ(client_.GetSelected().NameText(), "Third");
  EXPECT_EQ(window_.Drain(), (std::vector<PostedEvent>{Mgr(WM_EV_SRV_SEL, 2)}));

  // Double click: the window asks for the switch; the service flips the device and
  // notifies, and the selected row's new status is posted.
  list_.Draw(client_);
  list_.selected = 2;
  ASSERT_TRUE(client_.OnListNotify(kListNotifyDoubleClick));
  ASSERT_TRUE(Wait(WM_EV_MGR_DBCLICK));
  ASSERT_TRUE(client_.requestSwitchDeviceState(client_.GetSelected().IpText()));
  auto event = window_.WaitNext(kWait);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(*event, Mgr(WM_EV_SRV_SEL, 1));
  EXPECT_EQ(service_.SwitchRequests(), (std::vector<std::string>{"10.0.0.3"}));
  EXPECT_EQ(client_.Rows()[2].status_text, "Connected");

  // A disconnection for an address that is not listed changes nothing.
  int changes = list_.changes.load();
  service_.NotifyDeviceDisconnected("10.9.9.9", "Stranger");
  service_.NotifyDeviceDisconnected("10.0.0.3", "Third");  // the selected device goes
  event = window_.WaitNext(kWait);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(*event, Mgr(WM_EV_SRV_SEL, 0));
  EXPECT_EQ(client_.Rows().size(), 2u);
  EXPECT_EQ(list_.changes.load(), changes + 1);
  EXPECT_TRUE(window_.Drain().empty());
  client_.Stop();
}

// The list was drawn, then a device left and another came before the user's double
// click: the device switched is the one the clicked row showed, or none when it left.
TEST_F(CommandHanderTest, DoubleClickAfterARefreshSwitchesTheDeviceTheRowShowed) {
  LogIn();
  list_.Draw(client_);  // 10.0.0.1, 10.0.0.2, 10.0.0.3
  service_.NotifyDeviceDisconnected("10.0.0.2", "Second");
  service_.NotifyDeviceConnected("10.0.0.4", "Fourth");
  ASSERT_TRUE(Eventually([&] { return client_.Rows().size() == 3 && client_.Rows()[2].ip == "10.0.0.4"; }));
  window_.Drain();

  list_.selected = 1;  // shows 10.0.0.2, which has left; row 1 is now 10.0.0.3
  ASSERT_TRUE(client_.OnListNotify(kListNotifyDoubleClick));
  ASSERT_TRUE(client_.OnListNotify(kListNotifyClick));
  EXPECT_TRUE(window_.Drain().empty());

  list_.selected = 2;  // shows 10.0.0.3; row 2 is now 10.0.0.4
  ASSERT_TRUE(client_.OnListNotify(kListNotifyDoubleClick));
  ASSERT_TRUE(Wait(WM_EV_MGR_DBCLICK));
  EXPECT_EQ(client_.GetSelected().IpText(), "10.0.0.3");
  EXPECT_EQ(client_.GetSelected().NameText(), "Third");
  client_.Stop();
}

TEST_F(CommandHanderTest, LockAndDisplayModeNotifications) {
  LogIn();
  service_.NotifyLockStateChanged(false);
  ASSERT_TRUE(Wait(WM_EV_MGR_INFO));
  EXPECT_EQ(client_.GetLockState(), 0);
  service_.NotifyDisplayModeChanged(4);
  ASSERT_TRUE(Wait(WM_EV_MGR_INFO));
  EXPECT_EQ(client_.GetDisplayMode(), 4);
  client_.Stop();
}

// Strings that are not UTF-8 are shown with replacement characters; a frame that is
// not the schema is dropped and the reader goes on; an oversized length ends the
// connection (the window's timer or the user then closes the window).
TEST_F(CommandHanderTest, BadInputFromTheService) {
  LogIn();
  std::vector<uint8_t> junk = {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
  service_.SendRaw(FrameBytes(junk.data(), junk.size()));
  service_.NotifyDeviceConnected("10.0.0.5", "Bad \xFF\xFE name");
  ASSERT_TRUE(Eventually([&] { return client_.Rows().size() == 4; }));
  EXPECT_EQ(client_.Rows()[3].name, "Bad \xEF\xBF\xBD\xEF\xBF\xBD name");
  service_.SendRaw({0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(Eventually([&] { return !client_.requestSystemInfo(); }));
  client_.Stop();
}

// A frame cut off by the service hanging up ends the client's side of the connection:
// the reader ends instead of trying the dead connection again every 20 ms, and
// requests fail from then on.
TEST_F(CommandHanderTest, FrameCutOffByAHangUpEndsTheConnection) {
  test::TraceCapture trace;
  g_trace.commandHandle.store(1);
  LogIn();
  service_.SendRaw({0, 0, 0, 100, 1, 2, 3, 4});  // a length and 4 of its 100 bytes
  service_.CloseConnections();
  EXPECT_TRUE(trace.WaitFor("out of ReadingCmdFunc\n"));
  g_trace.commandHandle.store(0);
  EXPECT_TRUE(trace.Has("recv out2\n"));
  EXPECT_FALSE(client_.requestSystemInfo());
  client_.Stop();
}

TEST(CommandHanderNoService, ReaderStartsEvenWhenTheConnectFails) {
  QueueEventPoster window;
  CommandHander client(&window, nullptr);
  client.Start("127.0.0.1");  // nothing listens on 10021
  ASSERT_TRUE(window.WaitFor(WM_EVENT_MANAGER, WM_EV_MGR_READER, kWait));
  EXPECT_FALSE(client.requestAuthorze(1, "", Md5HexDigest("")));
  client.Stop();
  EXPECT_TRUE(window.Drain().empty());
}

}  // namespace
}  // namespace castora
