/*
 * Feeds raw fuzzer bytes to the discovery parsers in memory, without a socket. Faults show up as
 * sanitizer reports or, for a reply record, as an abort.
 */
#include "fuzz_entries.h"

#include <cstdlib>
#include <vector>

#include "discovery/manager_client.h"
#include "discovery/lan_reply.h"
#include "discovery/message_frame.h"
#include "discovery/query_server_client.h"

namespace castora::fuzz {

void FramedMessageReader(const uint8_t* data, size_t size) {
  QueueEventPoster window;
  QueryServerHander query(&window);
  CommandHander manager(&window, nullptr);
  MemoryByteSource source(data, size);
  std::vector<uint8_t> body;
  // The first status other than a whole message ends the run, leaving the remaining bytes unread.
  while (ReadFrame(source, body) == FrameStatus::kMessage) {
    // A copy of exactly the frame's size, so that the sanitizer sees any read past it.
    std::vector<uint8_t> exact(body.begin(), body.end());
    query.HandleMessage(exact.data(), exact.size());
    manager.HandleMessage(exact.data(), exact.size());
  }
}

void LanReplyParser(const uint8_t* data, size_t size) {
  std::vector<uint8_t> exact(data, data + size);
  DeviceRecord record = ParseLanReply(exact.data(), static_cast<long>(exact.size()), "127.0.0.1");
  // A zero in the last byte bounds each text field, however long the name or version in the input
  // claims to be.
  if (record.name[DeviceRecord::kNameSize - 1] != 0 || record.version[DeviceRecord::kVersionSize - 1] != 0 ||
      record.ip[DeviceRecord::kIpSize - 1] != 0) {
    std::abort();
  }
}

}  // namespace castora::fuzz
