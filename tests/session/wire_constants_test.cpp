// The receiver protocol's numbers checked against values written out here from the
// protocol's tables, never against the code's own constants: a wrong number in the code
// (or in the emulator built from the same constants) fails these.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "session/command_packet.h"
#include "session/receiver_protocol.h"

namespace castora::proto {
namespace {

TEST(WireConstants, PortsOfTheChannels) {
  struct Case {
    const char* channel;
    uint16_t port;
    uint16_t expected;
  } cases[] = {
      {"touch", kTouchPort, 11101},     {"control", kControlPort, 11102},
      {"audio", kAudioPort, 11103},     {"video", kVideoPort, 11104},
      {"reverse touch", kReverseTouchPort, 11110},
  };
  for (const Case& c : cases) EXPECT_EQ(c.port, c.expected) << c.channel;
}

TEST(WireConstants, CommandCodesInBothDirections) {
  struct Case {
    const char* name;
    int code;
    int expected;
  } cases[] = {
      {"HEARTBEAT", HEARTBEAT, 0},
      {"REQUEST_SEND", REQUEST_SEND, 1},
      {"REQUEST_STOP", REQUEST_STOP, 2},
      {"GET_DEV_STATUS", GET_DEV_STATUS, 9},
      {"announce 12", ANNOUNCE_12, 12},
      {"SYNC_SCREEN_WH", SYNC_SCREEN_WH, 13},
      {"GET_VERSION", GET_VERSION, 14},
      {"SET_NAME", SET_NAME, 15},
      {"SET_NAME_MORE", SET_NAME_MORE, 16},
      {"announce 17", ANNOUNCE_17, 17},
      {"announce 20", ANNOUNCE_20, 20},
      {"QUERY_PASSWORD", QUERY_PASSWORD, 25},
      {"CHECK_PASSWORD", CHECK_PASSWORD, 26},
      {"announce 27", ANNOUNCE_27, 27},
      {"CURSOR_ENABLE", CURSOR_ENABLE, 33},
      {"CURSOR_POSITION", CURSOR_POSITION, 34},
      {"SET_PASSWORD", SET_PASSWORD, 35},
      {"SET_MAC", SET_MAC, 36},
      {"GET_HOST_INFO", GET_HOST_INFO, 39},
      {"announce 40", ANNOUNCE_40, 40},
      {"announce 41", ANNOUNCE_41, 41},
      {"REV_MIRROR_REQUEST", REV_MIRROR_REQUEST, 130},
      {"mirroring ended 131", MIRROR_ENDED_131, 131},
      {"mirroring ended 135", MIRROR_ENDED_135, 135},
      {"receiver's start 8", REQUEST_SEND_ALT, 8},
      {"KEY_FRAME", KEY_FRAME, 24},
      {"UPDATE_FRAMERATE", UPDATE_FRAMERATE, 38},
      {"command start 1", CMD_REQUEST_SEND, 1},
      {"INVALIDATE_AUTH", INVALIDATE_AUTH, 28},
      {"SET_DEVICE_STATUS", SET_DEVICE_STATUS, 128},
      {"COMMAND_SET_KEY_STATUS", COMMAND_SET_KEY_STATUS, 129},
      {"REV_MIRROR_START", REV_MIRROR_START, 136},
      {"SHARING_STATUS_CONNECT_OK", SHARING_STATUS_CONNECT_OK, 6},
      {"SHARING_STATUS_SHARING", SHARING_STATUS_SHARING, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.name;
}

// Packets as they leave for the wire, scrambled, built by hand: each plain byte XOR the
// shared key "QuarvoLinkKey" (51 75 61 72 76 6F 4C 69 6E 6B 4B 65 79), bytes 13-15 with
// key bytes 0-2 again.
TEST(WireConstants, ScrambledPacketsByteForByte) {
  struct Case {
    const char* name;
    CommandPacket plain;
    std::array<uint8_t, 16> wire;
  };
  const Case cases[] = {
      // Station 42, group 4, kind 1, code 13, width 1920 and height 1080 little-endian.
      {"SYNC_SCREEN_WH 1920 x 1080", BuildRequest(42, kGroup4, SYNC_SCREEN_WH, SyncScreenPayload(1920, 1080)),
       {0x7B, 0x71, 0x60, 0x7F, 0xF6, 0x68, 0x74, 0x6D, 0x6E, 0x6B, 0x4B, 0x65, 0x79, 0x51, 0x75, 0x61}},
      // Code 34, x 667 in bytes 6-7 and y 451 in bytes 8-9, big-endian.
      {"CURSOR_POSITION 667, 451", BuildRequest(42, kGroup4, CURSOR_POSITION, CursorPositionPayload(667, 451)),
       {0x7B, 0x71, 0x60, 0x50, 0x76, 0x6F, 0x4E, 0xF2, 0x6F, 0xA8, 0x4B, 0x65, 0x79, 0x51, 0x75, 0x61}},
      // The answer to station 7's HEARTBEAT: group 4, kind 2, result 1, station 7, 4, code 0.
      {"response to a heartbeat", BuildResponse(42, kResultDone, BuildRequest(7, kGroup4, HEARTBEAT, EmptyPayload())),
       {0x7B, 0x71, 0x63, 0x73, 0x71, 0x6B, 0x4C, 0x69, 0x6E, 0x6B, 0x4B, 0x65, 0x79, 0x51, 0x75, 0x61}},
  };
  for (const Case& c : cases) {
    CommandPacket packet = c.plain;
    Scramble(packet);
    for (size_t i = 0; i < packet.size(); ++i) EXPECT_EQ(packet[i], c.wire[i]) << c.name << ", byte " << i;
  }
}

TEST(WireConstants, MediaAndTouchFraming) {
  EXPECT_EQ(kTouchMarker, 0xFF55AA00u);
  EXPECT_EQ(kTouchFrameSize, 19u);
  EXPECT_EQ(kTouchUnits, 8192);
  EXPECT_EQ(kAudioHeaderSize, 8u);
  EXPECT_EQ(kVideoHeaderSize, 28u);
  EXPECT_EQ(kRevMirrorHeaderSize, 24u);
  EXPECT_EQ(kRevMirrorMaxLength, 2'097'152u);
  EXPECT_EQ(kBitRateNormal, 8'000'000);
  EXPECT_EQ(kBitRateLowPower, 5'000'000);
}

}  // namespace
}  // namespace castora::proto
