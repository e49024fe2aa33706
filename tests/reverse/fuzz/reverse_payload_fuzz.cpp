// libFuzzer target: the reverse-mirror payload — the receiver's H.264 stream through the
// decoder, the colour conversion and the player's picture-size decisions. Seeds: streams
// of the emulator's encoder whose picture size changes mid-stream (corpus/, made by
// reverse_payload_seeds).
#include <cstdio>
#include <cstdlib>

#include "../fuzz_entries.h"
#include "platform/trace.h"
#include "reverse/my_openh264_decoder.h"

// Without the decoder every input would pass untried: refuse to run. The decoder's
// traces for broken units would drown the fuzzer's output.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  castora::SetTraceSink([](std::string_view) {});
  castora::MyOpenH264Decoder decoder;
  if (!decoder.Open()) {
    std::fprintf(stderr, "reverse_payload_fuzz: the OpenH264 library cannot be loaded\n");
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  castora::fuzz::ReverseMirrorPayload(data, size);
  return 0;
}
