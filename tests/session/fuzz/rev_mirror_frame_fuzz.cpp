// libFuzzer: the reverse-mirror stream on the video channel.
#include <cstddef>
#include <cstdint>

#include "session/rev_mirror_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace castora::proto;
  static castora::DataPacketQueue queue(4);
  MemoryReader reader({data, size});
  for (int k = 0; k < 16 && reader.Remaining() > 0; ++k) {
    uint32_t length = 0;
    if (ReadRevMirrorFrame(reader.Fn(), &queue, &length) == RevMirrorReadResult::kQueued) {
      castora::DataPacket* p = nullptr;
      // The queue outlives this input, so each queued packet is taken out at once; four left
      // behind would fill the ring and block the next write for good.
      queue.BeginRead(&p);
      queue.EndRead();
    }
  }
  return 0;
}
