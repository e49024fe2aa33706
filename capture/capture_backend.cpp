#include "capture/capture_backend.h"

#include "platform/perf_clock.h"

namespace castora {

void FinishFrame(DataPacket& packet, int width, int height, const PerfClock* videoClock) {
  packet.param1 = width;
  packet.param2 = height;
  packet.length = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
  packet.timestamp = videoClock ? static_cast<int32_t>(videoClock->NowMs()) : 0;
}

}  // namespace castora
