#pragma once
// Real encoded media for the session tests: H.264 access units from x264 and MP3
// frames from LAME, small enough to make quickly.
#include <cstdint>
#include <vector>

namespace castora::testing {

using Bytes = std::vector<uint8_t>;

// count access units of a moving pattern, width x height, the first an IDR with headers.
std::vector<Bytes> EncodeH264(int count, int width = 320, int height = 240);
// count MP3 frames (44.1 kHz stereo, 128 kbit/s) of a tone, one frame per element.
std::vector<Bytes> EncodeMp3Frames(int count);

}  // namespace castora::testing
