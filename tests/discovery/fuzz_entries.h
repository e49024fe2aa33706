#pragma once
// Entry points shared by the libFuzzer targets and the deterministic random-input tests.
#include <cstddef>
#include <cstdint>

namespace castora::fuzz {

// Reads the bytes as a stream of framed messages and hands every frame to the query
// and manager clients' message handlers, as their readers do.
void FramedMessageReader(const uint8_t* data, size_t size);

// Parses the bytes as a LAN reply and checks the record's fields stay terminated.
void LanReplyParser(const uint8_t* data, size_t size);

}  // namespace castora::fuzz
