// libFuzzer target: any bytes as a settings file; every key read and one written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and kept for every input; the process id keeps fuzzers running side by side off
  // each other's file.
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/castora-ini-fuzz-" + std::to_string(getpid()) + ".ini";
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  castora::ini::GetInt(path, "Default", "PingTOut", 10);
  castora::ini::GetString(path, "Default", "QueryServerIP", "x", 255);
  // Has to work on the fuzzed content too, and after a successful write the last GetInt parses
  // what the writer produced.
  castora::ini::WriteString(path, "Default", "CfgMouseAcc", "1");
  castora::ini::GetInt(path, "Default", "CfgMouseAcc", 0);
  return 0;
}
