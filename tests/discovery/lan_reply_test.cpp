// The LAN search datagrams: reply parsing (never outside the received bytes) and the
// directed broadcast address. No datagram is sent here; the finder tests that send them
// run only inside the loopback-only network namespace.
#include <gtest/gtest.h>

#include "discovery/lan_reply.h"
#include "tools/receiver-emu/discovery/lan_responder.h"

namespace castora {
namespace {

void PutLength(std::vector<uint8_t>& v, size_t pos, uint32_t n) {
  if (v.size() < pos + 4) v.resize(pos + 4);
  for (int i = 0; i < 4; ++i) v[pos + static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
}

// A reply laid out by hand: n, status, name and version at the positions n gives.
std::vector<uint8_t> Reply(int8_t n, uint8_t status, const std::string& name, const std::string& version) {
  std::vector<uint8_t> v(2, 0);
  v[1] = static_cast<uint8_t>(n);
  size_t s = static_cast<size_t>(n + 1);
  if (v.size() <= s) v.resize(s + 1);
  if (s != 1) v[s] = status;
  PutLength(v, s + 1, static_cast<uint32_t>(name.size()));
  v.insert(v.end(), name.begin(), name.end());
  size_t l2 = v.size();
  PutLength(v, l2, static_cast<uint32_t>(version.size()));
  v.insert(v.end(), version.begin(), version.end());
  return v;
}

DeviceRecord Parse(const std::vector<uint8_t>& v, long received = -2) {
  return ParseLanReply(v.data(), received == -2 ? static_cast<long>(v.size()) : received, "10.0.0.7");
}

TEST(LanReply, ProbeIsOneThenFifteenZeros) {
  auto probe = LanProbe();
  EXPECT_EQ(probe[0], 1);
  for (size_t i = 1; i < probe.size(); ++i) EXPECT_EQ(probe[i], 0);
}

TEST(LanReply, ReplyTable) {
  const std::string name60(60, 'N');
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint8_t status;
    std::string name, version;
  } cases[] = {
      {"usual layout", Reply(3, 2, "Room 4", "2.1.7"), 2, "Room 4", "2.1.7"},
      // n = 0: the status is byte 1 itself (0) and the name length starts at byte 2.
      {"n = 0", Reply(0, 0, "Zero", "v0"), 0, "Zero", "v0"},
      // The name is cut to 47 bytes; the version is still read where L1 puts it.
      {"60-byte name", Reply(1, 1, name60, "v60"), 1, std::string(47, 'N'), "v60"},
      {"version cut to 15", Reply(1, 1, "x", "0123456789abcdefgh"), 1, "x", "0123456789abcde"},
      {"UTF-8 name", Reply(1, 1, "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "v"), 1,
       "\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xAE\xA4", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceRecord r = Parse(c.bytes);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.NameText(), c.name);
    EXPECT_EQ(r.VersionText(), c.version);
    EXPECT_EQ(r.IpText(), "10.0.0.7");
  }
}

// Bytes past what arrived, and positions outside the 1024-byte buffer, read as zero.
TEST(LanReply, ShortRepliesAndWildLengthsReadAsZeros) {
  std::vector<uint8_t> full = Reply(1, 1, "Name", "Ver");
  // Cut inside the name: the rest of the name and the version length read as zero.
  DeviceRecord cut = Parse(full, 2 + 1 + 4 + 2);
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.NameText(), "Na");
  EXPECT_EQ(cut.VersionText(), "");

  std::vector<uint8_t> huge_l1 = {0, 1, 1};
  PutLength(huge_l1, 3, 0xFFFFFFF0u);  // the version's position lies far past the buffer
  huge_l1.push_back('A');
  DeviceRecord h = Parse(huge_l1);
  EXPECT_EQ(h.NameText(), "A");
  EXPECT_EQ(h.VersionText(), "");

  std::vector<uint8_t> negative = {7, 0xFF};  // n = -1: the status is byte 0
  DeviceRecord neg = Parse(negative);
  EXPECT_EQ(neg.status, 7);
  EXPECT_EQ(neg.NameText(), "");

  std::vector<uint8_t> far_before = {0, static_cast<uint8_t>(-128), 'x', 'y', 'z'};
  DeviceRecord before = Parse(far_before);
  EXPECT_EQ(before.status, 0);
  EXPECT_EQ(before.NameText(), "");

  DeviceRecord nothing = ParseLanReply(nullptr, -1, "10.0.0.8");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.NameText(), "");
  EXPECT_EQ(nothing.IpText(), "10.0.0.8");

  // A count above the buffer only ever reaches its first 1024 bytes.
  std::vector<uint8_t> big(1024, 0);
  big[1] = 1;
  big[2] = 5;
  PutLength(big, 3, 2000);
  std::fill(big.begin() + 7, big.end(), 'B');
  DeviceRecord b = Parse(big, 5000);
  EXPECT_EQ(b.status, 5);
  EXPECT_EQ(b.NameText(), std::string(47, 'B'));
}

TEST(LanReply, EmulatorReplyReadsBack) {
  emu::LanResponderConfig config;
  config.status = 2;
  config.name = "\xE6\x8A\x95\xE5\xB1\x8F Room";
  config.version = "3.0.1";
  config.offset = 4;
  DeviceRecord r = Parse(emu::BuildLanReply(config));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.NameText(), config.name);
  EXPECT_EQ(r.VersionText(), "3.0.1");
}

TEST(LanReply, DirectedBroadcastAddress) {
  uint32_t a = 0, m = 0;
  ASSERT_TRUE(net::ParseIPv4("192.168.1.20", &a));
  ASSERT_TRUE(net::ParseIPv4("255.255.255.0", &m));
  EXPECT_EQ(net::FormatIPv4(DirectedBroadcastAddress(a, m)), "192.168.1.255");
  ASSERT_TRUE(net::ParseIPv4("127.0.0.1", &a));
  ASSERT_TRUE(net::ParseIPv4("255.0.0.0", &m));
  EXPECT_EQ(net::FormatIPv4(DirectedBroadcastAddress(a, m)), "127.255.255.255");
}

}  // namespace
}  // namespace castora
