// The query-server client against the emulated query server on a free loopback port,
// inside the test runner's loopback-only network namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "discovery/message_frame.h"
#include "discovery/query_server_client.h"
#include "platform/window_messages.h"
#include "tests/support/eventually.h"
#include "tools/receiver-emu/discovery/query_server_emu.h"

namespace castora {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 3s;

using test::Eventually;

class QueryServerHanderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetAnswer("123456", {{"192.168.48.1", "10.20.30.40", "10.20.30.41"}, "Room A", "more"});
    server_.SetAnswer("222222", {{"10.0.0.2"}, "Second", ""});
    server_.SetAnswer("111111", {{"192.168.43.1"}, "Access point only", ""});
    server_.SetAnswer("000000", {{}, "No address", ""});
    ASSERT_TRUE(server_.Start("127.0.0.1", 0));
    client_.Start("127.0.0.1", server_.Port());
  }

  bool Next(uintptr_t event) { return window_.WaitFor(WM_EVENT_NSRV, event, kWait); }

  emu::QueryServerEmu server_;
  QueueEventPoster window_;
  QueryServerHander client_{&window_};
};

TEST_F(QueryServerHanderTest, PinFoundSkipsAccessPointAddresses) {
  ASSERT_TRUE(client_.requestServerDataByPin("123456"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  EXPECT_EQ(client_.GetIp(), "10.20.30.40");
  EXPECT_EQ(client_.GetName(), "Room A");
  EXPECT_EQ(client_.GetExtra(), "more");
  EXPECT_EQ(client_.GetPin(), "123456");
  EXPECT_EQ(server_.LastPin(), "123456");
  client_.Stop();
}

TEST_F(QueryServerHanderTest, UnknownPinIsRefused) {
  ASSERT_TRUE(client_.requestServerDataByPin("999999"));
  ASSERT_TRUE(Next(WM_EV_NSRV_BADPIN));
  EXPECT_EQ(client_.GetIp(), "");
  client_.Stop();
}

TEST_F(QueryServerHanderTest, TwoLookupsShareOneConnectionAndOverwriteTheAnswer) {
  ASSERT_TRUE(client_.requestServerDataByPin("123456"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  server_.SendPing();  // an unasked ping answer changes nothing
  ASSERT_TRUE(client_.requestServerDataByPin("222222"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  EXPECT_EQ(client_.GetIp(), "10.0.0.2");
  EXPECT_EQ(client_.GetName(), "Second");
  EXPECT_EQ(client_.GetExtra(), "");
  // Only access-point addresses, or none: the address stays, the answer is still reported.
  for (const char* pin : {"111111", "000000"}) {
    ASSERT_TRUE(client_.requestServerDataByPin(pin));
    ASSERT_TRUE(Next(WM_EV_NSRV_FOUND)) << pin;
    EXPECT_EQ(client_.GetIp(), "10.0.0.2");
  }
  EXPECT_EQ(client_.GetName(), "No address");
  EXPECT_EQ(server_.ConnectionsAccepted(), 1);
  EXPECT_TRUE(window_.Drain().empty());
  client_.Stop();
  // After Stop the next lookup connects again.
  ASSERT_TRUE(client_.requestServerDataByPin("222222"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  EXPECT_EQ(server_.ConnectionsAccepted(), 2);
}

TEST(QueryServerHanderDown, UnreachableServerReportsFailEveryTime) {
  net::SocketHandle probe = net::TcpListen("127.0.0.1", 0);
  ASSERT_NE(probe, net::kInvalidSocket);
  uint16_t closed_port = net::LocalPort(probe);
  net::CloseSocket(probe);
  QueueEventPoster window;
  QueryServerHander client(&window);
  client.Start("127.0.0.1", closed_port);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(client.requestServerDataByPin("123456"));
    EXPECT_TRUE(window.WaitFor(WM_EVENT_NSRV, WM_EV_NSRV_FAIL, 1s));
  }
  client.Start("no-such-host.invalid", 10022);
  EXPECT_FALSE(client.requestServerDataByPin("123456"));
  EXPECT_TRUE(window.WaitFor(WM_EVENT_NSRV, WM_EV_NSRV_FAIL, 1s));
  EXPECT_TRUE(window.Drain().empty());
  client.Stop();
}

// A silent server, then a server that hangs up: nothing is posted (the dialog's own
// timer reports it) and Stop still ends the reader.
TEST_F(QueryServerHanderTest, SilenceAndHangUpPostNothing) {
  server_.SetSilent(true);
  ASSERT_TRUE(client_.requestServerDataByPin("123456"));
  ASSERT_TRUE(Eventually([&] { return server_.Lookups() == 1; }));
  server_.CloseConnections();
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(window_.Drain().empty());
  client_.Stop();
}

// A lookup answered, time passing, the server closing the idle connection: the next PIN
// goes out on a new connection and is answered (it used to report "fail to connect" from
// then on until the mode changed).
bool LookupAnswered(QueryServerHander& client, QueueEventPoster& window, const std::string& pin) {
  window.Drain();
  return client.requestServerDataByPin(pin) && window.WaitFor(WM_EVENT_NSRV, WM_EV_NSRV_FOUND, 1s);
}

TEST_F(QueryServerHanderTest, ConnectionClosedByTheServerIsOpenedAgainForTheNextPin) {
  ASSERT_TRUE(client_.requestServerDataByPin("123456"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  server_.CloseConnections();
  // The client learns of the close from its reader; the lookup right after may still
  // meet the old connection, a later one never does.
  ASSERT_TRUE(Eventually([&] { return LookupAnswered(client_, window_, "222222"); }));
  EXPECT_EQ(client_.GetIp(), "10.0.0.2");
  for (int pin = 0; pin < 3; ++pin) EXPECT_TRUE(LookupAnswered(client_, window_, "123456")) << pin;
  EXPECT_GE(server_.ConnectionsAccepted(), 2);
  client_.Stop();
}

// An answer that stalls in the middle of its body arrives whole; one cut off by the
// server hanging up is not taken, and the next lookup goes out on a new connection.
TEST_F(QueryServerHanderTest, AnswerStalledMidFrameArrivesWholeOneCutOffIsAskedAgain) {
  server_.SetSilent(true);
  ASSERT_TRUE(client_.requestServerDataByPin("123456"));
  ASSERT_TRUE(Eventually([&] { return server_.Lookups() == 1; }));
  std::vector<uint8_t> answer = emu::BuildQueryAnswer({{"10.9.8.7"}, "Stalled", ""});
  std::vector<uint8_t> frame = FrameBytes(answer.data(), answer.size());
  const auto cut = frame.begin() + static_cast<std::ptrdiff_t>(kFrameLengthSize + answer.size() / 2);
  server_.SendRaw({frame.begin(), cut});
  std::this_thread::sleep_for(50ms);  // the stall
  EXPECT_TRUE(window_.Drain().empty());
  server_.SendRaw({cut, frame.end()});
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  EXPECT_EQ(client_.GetIp(), "10.9.8.7");

  ASSERT_TRUE(client_.requestServerDataByPin("222222"));
  ASSERT_TRUE(Eventually([&] { return server_.Lookups() == 2; }));
  server_.SendRaw({frame.begin(), cut});
  server_.CloseConnections();
  server_.SetSilent(false);
  ASSERT_TRUE(Eventually([&] { return LookupAnswered(client_, window_, "222222"); }));
  EXPECT_EQ(client_.GetIp(), "10.0.0.2");
  EXPECT_EQ(server_.ConnectionsAccepted(), 2);
  client_.Stop();
}

// A frame that is not this schema is dropped and the reader goes on; a length above
// the bound can't be followed, so the connection is shut down and the next lookup
// connects afresh.
TEST_F(QueryServerHanderTest, BadFramesDropOrCloseTheConnection) {
  ASSERT_TRUE(client_.requestServerDataByPin("123456"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  std::vector<uint8_t> junk = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05};
  server_.SendRaw(FrameBytes(junk.data(), junk.size()));
  ASSERT_TRUE(client_.requestServerDataByPin("222222"));
  ASSERT_TRUE(Next(WM_EV_NSRV_FOUND));
  EXPECT_EQ(client_.GetIp(), "10.0.0.2");

  server_.SendRaw({0x00, 0x10, 0x00, 0x01});  // 1 MiB + 1 announced
  ASSERT_TRUE(Eventually([&] { return LookupAnswered(client_, window_, "123456"); }));
  EXPECT_EQ(client_.GetIp(), "10.20.30.40");
  EXPECT_EQ(server_.ConnectionsAccepted(), 2);
}

}  // namespace
}  // namespace castora
