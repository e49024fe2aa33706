#pragma once
// Brings the loopback's frames, whatever the device's channel layout, to the interleaved
// stereo the MP3 encoder reads, multiplying by the volume gain on the way.
#include <cstdint>
#include <vector>

#include "audio/audio_endpoint.h"

namespace castora {

// in: frames x sides.size() interleaved floats; out: frames x 2. Mono goes to both
// sides; a layout of more channels is folded down (left and right channels to their
// side, centre channels to both at -3 dB, each side normalised by its weights; the
// low-frequency channel is left out). An empty layout gives silence.
void MixToStereo(const float* in, uint32_t frames, const std::vector<ChannelSide>& sides, float gain, float* out);

}  // namespace castora
