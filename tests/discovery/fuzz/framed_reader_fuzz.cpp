// libFuzzer target: the framed-message reader, the verifier and both message handlers.
#include "../fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  castora::fuzz::FramedMessageReader(data, size);
  return 0;
}
