/*
 * Checks a growable packet buffer and the bounded ring that passes such packets from a writer to a
 * reader. A write opens with BeginWrite and ends in CommitWrite or CancelWrite; a read opens with
 * BeginRead and ends in EndRead or CancelRead. Write and ValueOf carry a number through the
 * payload, so the tests can follow order and slot reuse. Calls expected to block run on threads of
 * their own, which leaves the test thread free to make room or stop the queue.
 */
#include "session/data_packet_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace castora;
using namespace std::chrono_literals;

namespace {

// Returns null when no packet was granted, as after Stop. The pointer returned serves to compare
// slots: once committed, the packet may already be in the reader's hands.
DataPacket* Write(DataPacketQueue& q, uint32_t value) {
  DataPacket* p = nullptr;
  q.BeginWrite(&p);
  if (!p) return nullptr;
  p->Reserve(sizeof value);
  std::memcpy(p->data, &value, sizeof value);
  p->length = sizeof value;
  q.CommitWrite();
  return p;
}

uint32_t ValueOf(const DataPacket* p) {
  uint32_t v = 0;
  std::memcpy(&v, p->data, sizeof v);
  return v;
}

}  // namespace

TEST(DataPacket, ReserveKeepsHeadroomAndGrowsOnlyWhenNeeded) {
  DataPacket p;
  EXPECT_EQ(p.buffer, nullptr);
  EXPECT_EQ(p.headroom, 512u);
  ASSERT_TRUE(p.Reserve(100));
  EXPECT_EQ(p.capacity, 100u);
  EXPECT_EQ(p.data, p.buffer + 512);
  EXPECT_EQ(p.ownsBuffer, 1);
  uint8_t* buffer = p.buffer;
  ASSERT_TRUE(p.Reserve(60));  // not above the capacity: nothing changes
  EXPECT_EQ(p.buffer, buffer);
  EXPECT_EQ(p.capacity, 100u);
  // Fills the whole old capacity, so byte 99 shows that the reallocation moved the headroom and
  // all 100 bytes after it.
  std::memset(p.data, 0xAB, 100);
  ASSERT_TRUE(p.Reserve(4000));
  EXPECT_EQ(p.capacity, 4000u);
  EXPECT_EQ(p.data[99], 0xAB);  // contents kept by the reallocation
  // In 32 bits that sum wraps to 23, so the request must be refused before anything is allocated.
  EXPECT_FALSE(p.Reserve(UINT32_MAX - 1000));  // n + 1024 would overflow
  EXPECT_EQ(p.capacity, 4000u);
}

TEST(DataPacketQueue, FullRingBlocksUntilEndReadAndHandsOutTheSamePackets) {
  DataPacketQueue q(4);
  DataPacket* first = Write(q, 1);
  for (uint32_t i = 2; i <= 4; ++i) ASSERT_NE(Write(q, i), nullptr);
  EXPECT_EQ(q.FilledCount(), 4);

  std::atomic<bool> fifthGranted{false};
  auto producer = std::async(std::launch::async, [&] {
    DataPacket* p = Write(q, 5);
    fifthGranted = true;
    return p;
  });
  // Gives the writer time to reach the full ring; a late start cannot make the check fail.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fifthGranted);  // the ring is full

  DataPacket* r = nullptr;
  ASSERT_EQ(q.BeginRead(&r), 1);
  EXPECT_EQ(ValueOf(r), 1u);
  EXPECT_EQ(q.EndRead(), 1);
  // Waiting for the result also ensures that 5 is committed before the loop below reads up to it.
  EXPECT_EQ(producer.get(), first);  // the slot's packet is reused, not reallocated
  EXPECT_TRUE(fifthGranted);
  for (uint32_t want = 2; want <= 5; ++want) {
    ASSERT_EQ(q.BeginRead(&r), 1);
    EXPECT_EQ(ValueOf(r), want);
    q.EndRead();
  }
  EXPECT_EQ(q.FilledCount(), 0);
}

TEST(DataPacketQueue, StopReleasesBlockedWriterAndReaderForGood) {
  DataPacketQueue full(1);
  ASSERT_NE(Write(full, 7), nullptr);
  auto writer = std::async(std::launch::async, [&] {
    // A non-null start value, never dereferenced, shows that the released call itself clears the
    // pointer.
    DataPacket* p = reinterpret_cast<DataPacket*>(1);
    int rc = full.BeginWrite(&p);
    return std::make_pair(rc, p);
  });
  DataPacketQueue empty(4);
  auto reader = std::async(std::launch::async, [&] {
    DataPacket* p = reinterpret_cast<DataPacket*>(1);
    int rc = empty.BeginRead(&p);
    return std::make_pair(rc, p);
  });
  std::this_thread::sleep_for(50ms);
  full.Stop();
  empty.Stop();
  auto w = writer.get();
  auto r = reader.get();
  EXPECT_EQ(w.second, nullptr);
  EXPECT_EQ(r.second, nullptr);

  DataPacket* p = nullptr;
  EXPECT_EQ(empty.BeginRead(&p), 0);  // a stopped queue stays stopped
  // Packet 7 was committed and never read, yet a stopped queue no longer hands it out.
  EXPECT_EQ(full.BeginRead(&p), 0);
  EXPECT_EQ(p, nullptr);
  full.BeginWrite(&p);
  EXPECT_EQ(p, nullptr);
}

TEST(DataPacketQueue, CancelGivesTheSamePacketAgain) {
  DataPacketQueue q(4);
  DataPacket* w1 = nullptr;
  q.BeginWrite(&w1);
  EXPECT_EQ(q.CancelWrite(), 1);
  EXPECT_EQ(q.FilledCount(), 0);  // nothing became readable
  DataPacket* w2 = Write(q, 42);
  EXPECT_EQ(w1, w2);

  DataPacket* r1 = nullptr;
  ASSERT_EQ(q.BeginRead(&r1), 1);
  EXPECT_EQ(q.CancelRead(), 1);
  EXPECT_EQ(q.FilledCount(), 1);
  DataPacket* r2 = nullptr;
  ASSERT_EQ(q.BeginRead(&r2), 1);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(ValueOf(r2), 42u);
}

TEST(DataPacketQueue, UnbalancedAndRepeatedCallsDoNothing) {
  DataPacketQueue q(2);
  EXPECT_EQ(q.CommitWrite(), 0);
  EXPECT_EQ(q.CancelWrite(), 0);
  EXPECT_EQ(q.EndRead(), 0);
  EXPECT_EQ(q.CancelRead(), 0);

  DataPacket* p = nullptr;
  ASSERT_EQ(q.BeginWrite(&p), 1);
  ASSERT_NE(p, nullptr);
  DataPacket* again = reinterpret_cast<DataPacket*>(1);
  EXPECT_EQ(q.BeginWrite(&again), 0);  // a write is still open
  EXPECT_EQ(again, nullptr);
  // The refused second call left the first write open, so this commit fills the slot that the next
  // read needs.
  q.CommitWrite();

  ASSERT_EQ(q.BeginRead(&p), 1);
  ASSERT_NE(p, nullptr);
  again = reinterpret_cast<DataPacket*>(1);
  EXPECT_EQ(q.BeginRead(&again), 0);  // a read is still open
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(q.EndRead(), 1);
  EXPECT_EQ(q.EndRead(), 0);
}

TEST(DataPacketQueue, TwoThreadsExchangeEveryPacketInOrder) {
  DataPacketQueue q(4);
  // With four slots this goes round the ring 5000 times, so both sides keep meeting it full or
  // empty.
  constexpr uint32_t kCount = 20000;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_NE(Write(q, i), nullptr);
  });
  uint32_t expected = 0;
  while (expected < kCount) {
    DataPacket* p = nullptr;
    q.BeginRead(&p);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(ValueOf(p), expected);
    ++expected;
    q.EndRead();
  }
  producer.join();
  EXPECT_EQ(q.FilledCount(), 0);
}
