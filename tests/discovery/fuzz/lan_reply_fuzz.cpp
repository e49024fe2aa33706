// libFuzzer target: the LAN reply parser.
#include "../fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  castora::fuzz::LanReplyParser(data, size);
  return 0;
}
