#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_data.h"
#include "platform/event_poster.h"
#include "platform/perf_clock.h"
#include "platform/single_instance.h"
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
  EXPECT_EQ(PerfCounterToMs(0, 0), 0u);
  EXPECT_EQ(PerfCounterToMs(0, 9'999), 0u);        // 0.9999 ms
  EXPECT_EQ(PerfCounterToMs(0, 10'000), 1u);
  EXPECT_EQ(PerfCounterToMs(100, 100 + 155'000), 15u);  // 15.5 ms
  PerfClock clock;
  clock.Start();
  std::this_thread::sleep_for(20ms);
  uint32_t t = clock.NowMs();
  EXPECT_GE(t, 19u);
  EXPECT_LT(t, 2000u);
}

TEST(AppData, XdgDataHomeThenHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(LocalAppDataFolder(), "/x/data");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(LocalAppDataFolder(), "/home/someone/.local/share");
  if (oldXdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
  const std::string name = "castora-test-guard-" + std::to_string(getpid());
  SingleInstanceGuard first(name);
  ASSERT_TRUE(first.Acquire());
  pid_t child = fork();
  if (child == 0) {
    SingleInstanceGuard second(name);
    _exit(second.Acquire() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);  // another process is refused
  unlink(first.LockPath().c_str());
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
