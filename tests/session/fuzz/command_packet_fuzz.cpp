// libFuzzer: command packets as the receiver may send them (scrambled, any bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "session/command_packet.h"
#include "session/version_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace castora::proto;
  for (size_t off = 0; off + kCommandPacketSize <= size; off += kCommandPacketSize) {
    CommandPacket p;
    std::memcpy(p.data(), data + off, p.size());
    Scramble(p);
    (void)ParseVersionText(VersionTextOf(p));
    (void)PasswordOf(p);
    (void)CodeName(KindOf(p), CodeOf(p));
    (void)BuildResponse(1, kResultDone, p);
  }
  return 0;
}
