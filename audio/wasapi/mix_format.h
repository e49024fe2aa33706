#pragma once
// The shared-mode mix format of an endpoint as the capture reads it. Only interleaved
// 32-bit IEEE float is taken (the mix format of current Windows); the channel sides come
// from the speaker mask, in the mask's bit order.
#include <windows.h>
#include <mmreg.h>

#include "audio/audio_endpoint.h"

namespace castora::wasapi {

// Fills format from a WAVEFORMATEX or WAVEFORMATEXTENSIBLE; false for any other sample
// format (integer samples, 64-bit float), a block alignment that is not channels x 4, or
// no channels.
bool ReadMixFormat(const WAVEFORMATEX& mix, LoopbackFormat* format);

}  // namespace castora::wasapi
