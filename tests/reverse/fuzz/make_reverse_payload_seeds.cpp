// Writes the seed streams of reverse_payload_fuzz into the folder given: short streams of
// the emulator's encoder (x264, as the receiver emulator streams them) in reverse-mirror
// frames, each with a picture-size change in the middle. Built in the fuzz tree only;
// its output is committed in corpus/reverse_payload_fuzz.
#include <cstdio>
#include <string>
#include <vector>

#include "../fuzz_entries.h"
#include "../stream_fixture.h"

namespace {

struct Part {
  int width;
  int height;
  int units;
};

struct Seed {
  const char* name;
  std::vector<Part> parts;
};

bool WriteSeed(const std::string& folder, const Seed& seed) {
  std::vector<uint8_t> bytes;
  for (const Part& part : seed.parts) {
    auto units = castora::testing::EncodePattern(part.width, part.height, part.units);
    if (static_cast<int>(units.size()) != part.units) return false;
    for (const auto& unit : units) {
      std::vector<uint8_t> frame = castora::fuzz::ReverseMirrorFrame(unit);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
  }
  std::string path = folder + "/" + seed.name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::vector<Seed> seeds = {
      {"landscape-grows", {{64, 48, 3}, {96, 64, 3}}},
      {"landscape-to-portrait", {{96, 64, 2}, {48, 96, 2}}},
      {"cropped-shrinks", {{80, 50, 2}, {32, 18, 3}}},
  };
  for (const Seed& seed : seeds) {
    if (!WriteSeed(argv[1], seed)) {
      std::fprintf(stderr, "%s: could not write %s\n", argv[0], seed.name);
      return 1;
    }
  }
  return 0;
}
