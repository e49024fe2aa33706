#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_poster.h"
#include "platform/perf_clock.h"
#include "platform/socket.h"
#include "platform/time_of_day.h"
#include "platform/trace.h"

using namespace castora;
using namespace std::chrono_literals;

TEST(Trace, SinkCapturesFormattedLines) {
  std::vector<std::string> lines;
  SetTraceSink([&](std::string_view l) { lines.emplace_back(l); });
  TraceF("g_autorevm.Enable:%d\n", 1);
  std::atomic<int> off{0}, on{1};
  CASTORA_TRACE_IF(off, "hidden\n");
  CASTORA_TRACE_IF(on, "shown %s\n", "x");
  SetTraceSink({});
  EXPECT_EQ(lines, (std::vector<std::string>{"g_autorevm.Enable:1\n", "shown x\n"}));
}

TEST(Clocks, TimeOfDayIsWithinADayAndClockRuleTruncates) {
  EXPECT_LT(TimeOfDayMs(), 24u * 3600u * 1000u);
  // (float)(difference) / frequency * 1000, truncated.
  const int64_t ticksPerMs = PerfCounterFrequency() / 1000;
  ASSERT_GT(ticksPerMs, 1);
  EXPECT_EQ(PerfCounterToMs(0, 0), 0u);
  EXPECT_EQ(PerfCounterToMs(0, ticksPerMs - 1), 0u);  // just under 1 ms
  EXPECT_EQ(PerfCounterToMs(0, ticksPerMs), 1u);
  EXPECT_EQ(PerfCounterToMs(100, 100 + ticksPerMs * 31 / 2), 15u);  // 15.5 ms
  PerfClock clock;
  clock.Start();
  std::this_thread::sleep_for(20ms);
  uint32_t t = clock.NowMs();
  EXPECT_GE(t, 19u);
  EXPECT_LT(t, 2000u);
}

TEST(EventPoster, QueueWaitsForAnEventFromAnotherThread) {
  QueueEventPoster poster;
  std::thread t([&] {
    std::this_thread::sleep_for(20ms);
    poster.Post(2026, 2, 0);
    poster.Post(2026, 3, 0);
  });
  EXPECT_TRUE(poster.WaitFor(2026, 3, 2s));
  EXPECT_FALSE(poster.WaitFor(2026, 3, 10ms));
  t.join();
  EXPECT_EQ(poster.History().size(), 2u);
}

TEST(Sockets, Ipv4TextRules) {
  struct Case { const char* text; bool ok; uint32_t value; };
  for (const Case& c : std::vector<Case>{{"127.0.0.1", true, 0x7F000001}, {"255.255.255.255", true, 0xFFFFFFFF},
                                         {"192.168.48.1", true, 0xC0A83001}, {"256.1.1.1", false, 0},
                                         {"1.2.3", false, 0}, {"1.2.3.4.5", false, 0}, {"1..2.3", false, 0},
                                         {" 1.2.3.4", false, 0}, {"1.2.3.4x", false, 0}, {"", false, 0},
                                         {"0001.2.3.4", false, 0}}) {
    uint32_t v = 0;
    EXPECT_EQ(net::ParseIPv4(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(net::FormatIPv4(v), c.text);
    }
  }
}

TEST(Sockets, LoopbackConnectSendReceiveAndShutdownWakesAReader) {
  net::SocketHandle listener = net::TcpListen("127.0.0.1", 0);
  ASSERT_NE(listener, net::kInvalidSocket);
  uint16_t port = net::LocalPort(listener);
  net::SocketHandle client = net::TcpConnect("127.0.0.1", port, 1000);
  ASSERT_NE(client, net::kInvalidSocket);
  net::SocketHandle server = net::TcpAccept(listener);
  ASSERT_NE(server, net::kInvalidSocket);
  ASSERT_TRUE(net::SendAll(client, "hello", 5));
  char buf[5];
  ASSERT_TRUE(net::RecvExact(server, buf, 5));
  EXPECT_EQ(std::string(buf, 5), "hello");

  std::thread reader([&] {
    char b;
    EXPECT_FALSE(net::RecvExact(client, &b, 1));
  });
  std::this_thread::sleep_for(20ms);
  net::ShutdownSocket(client);
  reader.join();
  net::CloseSocket(client);
  net::CloseSocket(server);
  net::CloseSocket(listener);
  EXPECT_EQ(net::TcpConnect("127.0.0.1", port, 500), net::kInvalidSocket);  // nobody listens now
}

// A connected pair on the loopback, and a buffer far larger than both ends' socket
// buffers together, so that a send to a peer that does not read must wait for room.
class SocketPair : public ::testing::Test {
 protected:
  static constexpr size_t kLargerThanSocketBuffers = 16u << 20;

  void SetUp() override {
    listener = net::TcpListen("127.0.0.1", 0);
    ASSERT_NE(listener, net::kInvalidSocket);
    client = net::TcpConnect("127.0.0.1", net::LocalPort(listener), 1000);
    ASSERT_NE(client, net::kInvalidSocket);
    server = net::TcpAccept(listener);
    ASSERT_NE(server, net::kInvalidSocket);
    frame.resize(kLargerThanSocketBuffers);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7 + i / 4096);
  }
  void TearDown() override {
    net::CloseSocket(client);
    net::CloseSocket(server);
    net::CloseSocket(listener);
  }
  // The first bytes have reached the peer: the send is under way.
  static bool SendUnderWay(net::SocketHandle peer) { return net::WaitReadable(peer, 10'000) == 1; }

  net::SocketHandle listener = net::kInvalidSocket, client = net::kInvalidSocket, server = net::kInvalidSocket;
  std::vector<char> frame;
};

// A send held by a peer that stopped reading ends when its owner stops the run, by
// shutting the socket down or by the send's stop flag. Under Wine a shutdown waits for a
// blocking send in progress, so the send must not block in the system.
TEST_F(SocketPair, SendToAPeerThatStoppedReadingEndsWhenTheRunStops) {
  struct Case {
    const char* name;
    bool byShutdown;
  };
  for (const Case c : {Case{"shutdown", true}, Case{"stop flag", false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    net::StopFlag stop{false};
    bool sent = true;
    std::thread sender([&] {
      sent = c.byShutdown ? net::SendAll(client, frame.data(), frame.size())
                          : net::SendAllUnlessStopped(client, frame.data(), frame.size(), stop) ==
                                net::SendResult::kSent;
    });
    ASSERT_TRUE(SendUnderWay(server));
    if (c.byShutdown)
      net::ShutdownSocket(client);
    else
      stop.store(true);
    sender.join();
    EXPECT_FALSE(sent);
  }
}

// On a live connection the stop does not cut the frame being sent: the peer gets all of it.
TEST_F(SocketPair, StopLetsTheFrameUnderWayFinishWhileThePeerReads) {
  net::StopFlag stop{false};
  net::SendResult result = net::SendResult::kFailed;
  std::thread sender([&] {
    result = net::SendAllUnlessStopped(client, frame.data(), frame.size(), stop);
    if (result != net::SendResult::kSent) net::ShutdownSocket(client);  // the reader below would wait for ever
  });
  ASSERT_TRUE(SendUnderWay(server));
  stop.store(true);
  std::vector<char> received(frame.size());
  EXPECT_TRUE(net::RecvExact(server, received.data(), received.size()));
  sender.join();
  EXPECT_EQ(result, net::SendResult::kSent);
  EXPECT_TRUE(received == frame);
  // A frame not begun when the run stopped is not sent at all.
  EXPECT_EQ(net::SendAllUnlessStopped(client, "next", 4, stop), net::SendResult::kStopped);
  ASSERT_TRUE(net::SendAll(client, "end", 3));
  char tail[3];
  ASSERT_TRUE(net::RecvExact(server, tail, 3));
  EXPECT_EQ(std::string(tail, 3), "end");
}

TEST(Sockets, ShutdownEndsABlockedAccept) {
  net::SocketHandle listener = net::TcpListen("127.0.0.1", 0);
  ASSERT_NE(listener, net::kInvalidSocket);
  std::thread acceptor([&] { EXPECT_EQ(net::TcpAccept(listener), net::kInvalidSocket); });
  std::this_thread::sleep_for(20ms);
  net::ShutdownSocket(listener);
  acceptor.join();
  net::CloseSocket(listener);
}

TEST(Sockets, AcceptedSocketBlocksAndCarriesData) {
  net::SocketHandle listener = net::TcpListen("127.0.0.1", 0);
  ASSERT_NE(listener, net::kInvalidSocket);
  std::string peer;
  std::thread client([&] {
    net::SocketHandle c = net::TcpConnect("127.0.0.1", net::LocalPort(listener), 1000);
    std::this_thread::sleep_for(50ms);  // the server's receive must wait for this
    EXPECT_TRUE(net::SendAll(c, "late", 4));
    net::CloseSocket(c);
  });
  net::SocketHandle server = net::TcpAccept(listener, &peer);
  ASSERT_NE(server, net::kInvalidSocket);
  EXPECT_EQ(peer, "127.0.0.1");
  char buf[4];
  EXPECT_TRUE(net::RecvExact(server, buf, 4));  // a non-blocking socket would fail at once
  EXPECT_EQ(std::string(buf, 4), "late");
  client.join();
  net::CloseSocket(server);
  net::CloseSocket(listener);
}
