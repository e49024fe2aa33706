#pragma once
// Used by tests that run inside the test runner's loopback-only network namespace.
// Test helpers: the emulator's test pattern as H.264 access units, and a way to put
// one unit into the reverse-mirror queue as the session's reader does.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "session/data_packet_queue.h"
#include "tools/receiver-emu/reverse/h264_test_stream.h"

namespace castora::testing {

// count access units of the pattern at width x height, starting with a key frame.
inline std::vector<std::vector<uint8_t>> EncodePattern(int width, int height, int count) {
  emu::H264TestStream stream;
  std::vector<std::vector<uint8_t>> units;
  if (!stream.Open(width, height, 30)) return units;
  std::vector<uint8_t> unit;
  while (static_cast<int>(units.size()) < count && stream.EncodeNext(&unit))
    if (!unit.empty()) units.push_back(unit);
  return units;
}

// Writes one unit into the queue; false when the queue was stopped.
inline bool FeedUnit(DataPacketQueue* queue, const std::vector<uint8_t>& unit) {
  DataPacket* packet = nullptr;
  queue->BeginWrite(&packet);
  if (!packet) return false;
  if (!packet->Reserve(static_cast<uint32_t>(unit.size()))) {
    queue->CancelWrite();
    return false;
  }
  std::memcpy(packet->data, unit.data(), unit.size());
  packet->length = static_cast<uint32_t>(unit.size());
  queue->CommitWrite();
  return true;
}

}  // namespace castora::testing
