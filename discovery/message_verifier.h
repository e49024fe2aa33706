#pragma once
// The one gate every received message buffer passes before it is read.
#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>

#include "discovery/message_frame.h"

namespace castora {

constexpr size_t kBuilderInitialSize = 1024;
constexpr unsigned kVerifierMaxDepth = 16;
constexpr unsigned kVerifierMaxTables = 4096;

// True when data holds a complete, well-formed buffer whose root is T. Reads nothing
// outside [data, data + size).
template <typename T>
bool IsVerifiedBuffer(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0 || size > kMaxFrameLength) return false;
  flatbuffers::Verifier verifier(data, size, kVerifierMaxDepth, kVerifierMaxTables);
  return verifier.VerifyBuffer<T>(nullptr);
}

}  // namespace castora
