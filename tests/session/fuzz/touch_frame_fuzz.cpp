// libFuzzer: the touch channel's byte stream.
#include <cstddef>
#include <cstdint>

#include "session/touch_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace castora::proto;
  MemoryReader reader({data, size});
  for (int k = 0; k < 64 && reader.Remaining() > 0; ++k) {
    TouchPoint p;
    // The result is ignored: after a failed read the loop simply goes on with whatever bytes are
    // left.
    ReadTouchFrame(reader.Fn(), &p);
  }
  return 0;
}
