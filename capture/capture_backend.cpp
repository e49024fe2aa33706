/*
 * Puts a picture, or the mark that repeats one, into a frame packet: DeliverFrame brings in the
 * pixels, converted or raw, and the other two functions set the size words, length and time stamp.
 */
#include "capture/capture_backend.h"

#include <cstring>

#include "platform/perf_clock.h"

namespace castora {

void FinishFrame(DataPacket& packet, int width, int height, const PerfClock* videoClock) {
  packet.param1 = width;
  packet.param2 = height;
  packet.length = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
  packet.timestamp = videoClock ? static_cast<int32_t>(videoClock->NowMs()) : 0;
}

void MarkRepeatFrame(DataPacket& packet, uint32_t picturesCommitted, const PerfClock* videoClock) {
  packet.param1 = kRepeatFrameMark;
  packet.param2 = static_cast<int32_t>(picturesCommitted);
  packet.length = 0;
  packet.timestamp = videoClock ? static_cast<int32_t>(videoClock->NowMs()) : 0;
}

bool DeliverFrame(DataPacket& packet, const uint8_t* bgra, const CaptureContext& context) {
  const int width = context.rect.Width(), height = context.rect.Height();
  if (context.conversion) {
    // The conversion writes length and parameter words itself, so only the time stamp is added;
    // FinishFrame would replace them with the raw frame's.
    if (!context.conversion->ConvertInto(bgra, packet)) return false;
    packet.timestamp = context.videoClock ? static_cast<int32_t>(context.videoClock->NowMs()) : 0;
    return true;
  }
  const uint32_t bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
  // The room is made before the copy: 1920 x 1080 needs 8,294,400 bytes.
  if (!packet.Reserve(bytes)) return false;
  std::memcpy(packet.data, bgra, bytes);
  FinishFrame(packet, width, height, context.videoClock);
  return true;
}

}  // namespace castora
