// Runs inside the test runner's loopback-only network namespace (scripts/in-netns).
// Deterministic random input for the framed-message reader (verifier and both message
// handlers) and the LAN reply parser: the same entry points as the libFuzzer targets.
// Run under the sanitizer build, any read outside the received bytes fails here.
#include <gtest/gtest.h>

#include <random>

#include "discovery/manager_messages.h"
#include "discovery/message_frame.h"
#include "fuzz_entries.h"
#include "tools/receiver-emu/discovery/manager_service_emu.h"
#include "tools/receiver-emu/discovery/query_server_emu.h"

namespace castora {
namespace {

std::vector<uint8_t> Framed(const std::vector<uint8_t>& b) { return FrameBytes(b.data(), b.size()); }

// Valid messages of both services, the seeds the mutations start from.
std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  seeds.push_back(emu::BuildQueryAnswer({{"192.168.48.1", "10.0.0.5"}, "Room", "x"}));
  seeds.push_back(emu::BuildQueryRefusal());
  seeds.push_back(emu::BuildQueryPing());
  seeds.push_back(BuildAuthRequest(1, "", "0123456789abcdef0123456789abcdef"));
  seeds.push_back(BuildSwitchDeviceStateRequest("tok", "10.0.0.9"));
  flatbuffers::FlatBufferBuilder fbb;
  std::vector<flatbuffers::Offset<manager::OrvaneDeviceInfo>> devices = {
      manager::CreateOrvaneDeviceInfoDirect(fbb, "10.0.0.1", "A", 1),
      manager::CreateOrvaneDeviceInfoDirect(fbb, "10.0.0.2", "B", 2)};
  auto info = manager::CreateResponseOrvaneInfoDataDirect(fbb, true, 2, "Server", &devices);
  auto head = manager::CreateResponseHead(fbb, 1);
  fbb.Finish(manager::CreateCommand(fbb, manager::CommandHead_ResponseHead, head.Union(),
                                    manager::CommandData_ResponseOrvaneInfoData, info.Union()));
  seeds.emplace_back(fbb.GetBufferPointer(), fbb.GetBufferPointer() + fbb.GetSize());
  return seeds;
}

TEST(RandomInput, FramedMessageReaderSurvivesMutatedAndRandomStreams) {
  std::mt19937 rng(20240611);
  auto seeds = Seeds();
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> body = seeds[rng() % seeds.size()];
    int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) body[rng() % body.size()] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0) body.resize(rng() % (body.size() + 1));  // cut
    std::vector<uint8_t> stream = Framed(body);
    if (rng() % 8 == 0) stream[rng() % 4] = static_cast<uint8_t>(rng());  // a lying length
    fuzz::FramedMessageReader(stream.data(), stream.size());
  }
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> noise(rng() % 300);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> stream = Framed(noise);
    fuzz::FramedMessageReader(stream.data(), stream.size());
    fuzz::FramedMessageReader(noise.data(), noise.size());
  }
}

TEST(RandomInput, LanReplyParserSurvivesRandomReplies) {
  std::mt19937 rng(11105);
  for (int round = 0; round < 5000; ++round) {
    std::vector<uint8_t> reply(rng() % 1100);
    for (auto& b : reply) b = static_cast<uint8_t>(rng());
    if (reply.size() > 1 && rng() % 2) reply[1] = static_cast<uint8_t>(rng() % 16);  // plausible n
    fuzz::LanReplyParser(reply.data(), reply.size());
  }
}

}  // namespace
}  // namespace castora
