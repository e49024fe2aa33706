#include <gtest/gtest.h>

#include "session/link_rate_controller.h"

namespace castora {
namespace {

constexpr int kReceiverRate = 8'000'000;
constexpr int64_t kTenthOfASecondAt8M = 100'000;

struct Step {
  const char* what;
  int64_t nowMs;
  int64_t queuedBytes;
  int64_t sendMs;
  int64_t deliveredBps;
  int expected;
};

// One stream through a slow spell and back: the bitrate drops at once when the link
// falls behind (to below what it delivered when the system says), waits before dropping
// again, stops at the floor, and climbs back a tenth at a time only after a second of
// keeping up, never above the receiver's rate.
TEST(LinkRateController, FollowsAScriptedLink) {
  LinkRateController c;
  c.Start(kReceiverRate, 0);
  EXPECT_EQ(c.Floor(), 800'000);
  const Step steps[] = {
      {"keeping up", 100, 2'000, 0, 0, 8'000'000},
      {"a tenth of a second waits: not yet behind", 200, kTenthOfASecondAt8M, 5, 0, 8'000'000},
      {"behind: below what the link delivered", 300, 2 * kTenthOfASecondAt8M, 5, 4'000'000, 3'400'000},
      {"still behind, too soon to drop again", 400, 2 * kTenthOfASecondAt8M, 5, 4'000'000, 3'400'000},
      {"still behind after the gap: 70 %", 560, 200'000, 5, 0, 2'380'000},
      {"a send that blocked counts as behind", 820, -1, 150, 0, 1'666'000},
      {"behind again", 1080, 100'000, 5, 0, 1'166'200},
      {"down to the floor", 1340, 100'000, 5, 0, 816'340},
      {"not below it", 1600, 100'000, 5, 0, 800'000},
      {"keeping up starts the clock", 2000, 0, 0, 0, 800'000},
      {"not a second yet", 2900, 0, 0, 0, 800'000},
      {"a second of keeping up: a tenth more", 3000, 0, 0, 0, 880'000},
      {"half-way (neither behind nor clear) restarts the clock", 3500, 5'000, 0, 0, 880'000},
      {"clear again", 3600, 0, 0, 0, 880'000},
      {"less than a second since", 4500, 0, 0, 0, 880'000},
      {"a second since", 4600, 0, 0, 0, 968'000},
      {"unknown queue and quick sends keep up", 5600, -1, 0, 0, 1'064'800},
  };
  for (const Step& s : steps) {
    LinkSample sample;
    sample.nowMs = s.nowMs;
    sample.queuedBytes = s.queuedBytes;
    sample.sendMs = s.sendMs;
    sample.deliveredBps = s.deliveredBps;
    EXPECT_EQ(c.Observe(sample), s.expected) << s.what;
  }
}

TEST(LinkRateController, NeverRisesAboveTheReceiversRate) {
  LinkRateController c;
  c.Start(1'000'000, 0);
  LinkSample drop;
  drop.nowMs = 10;
  drop.queuedBytes = 50'000;  // 400 ms at 1 Mbit/s
  EXPECT_EQ(c.Observe(drop), 700'000);
  for (int64_t t = 1'100; t < 60'000; t += 100) {
    LinkSample clear;
    clear.nowMs = t;
    clear.queuedBytes = 0;
    EXPECT_LE(c.Observe(clear), 1'000'000);
  }
  EXPECT_EQ(c.Bitrate(), 1'000'000);
  // A stream started again begins at the receiver's rate.
  c.Start(5'000'000, 60'000);
  EXPECT_EQ(c.Bitrate(), 5'000'000);
  EXPECT_EQ(c.Floor(), 500'000);
}

}  // namespace
}  // namespace castora
