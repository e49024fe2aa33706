#pragma once
// The query service's messages: building the client's request and checking a received
// buffer before anything in it is read.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "discovery/query_messages_generated.h"

namespace castora {

// The root of a received buffer once the FlatBuffers verifier accepted it; nullptr for
// anything that is not a well-formed Command of this service.
const query::Command* VerifiedQueryCommand(const uint8_t* data, size_t size);

// cmd_type 1 with an empty RequestHead, data_type 5 with the PIN.
std::vector<uint8_t> BuildQueryServerRequest(std::string_view pin);

}  // namespace castora
