#pragma once
// The reverse-mirror payload as the libFuzzer target and the ordinary tests drive it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "reverse/player_window.h"

namespace castora::fuzz {

// What the player made of one stream.
struct ReversePayloadOutcome {
  std::vector<PlayerSize> presenterSizes;  // each Init of the presenter, in order
  int uploads = 0;                         // RGB pictures handed to the presenter
};

// Reads the bytes as the receiver's reverse-mirror stream on the video channel (frames of
// a length, a 24-byte header and one H.264 unit) and hands each unit to the player's
// intake: decoder, colour conversion, picture-size decisions and a presenter that reads
// every byte of each RGB picture it is given (so a buffer of the wrong size is seen).
// The reading stops where the session's reader would end the stream.
ReversePayloadOutcome ReverseMirrorPayload(const uint8_t* data, size_t size);

// The reverse-mirror frame that carries one unit, as the receiver sends it.
std::vector<uint8_t> ReverseMirrorFrame(const std::vector<uint8_t>& unit);

}  // namespace castora::fuzz
