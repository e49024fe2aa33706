#include "platform/trace_output.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/wide_text.h"

namespace castora {
namespace {
// Set CASTORA_TRACE_TO_STDERR=1 to read the trace on standard error as well as in a debugger.
constexpr const char* kStderrSwitch = "CASTORA_TRACE_TO_STDERR";

bool AlsoToStandardError() {
  static const bool on = [] {
    const char* value = std::getenv(kStderrSwitch);
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}
}  // namespace

void WriteTraceToSystem(std::string_view text) {
  OutputDebugStringW(win::Widen(text).c_str());
  if (AlsoToStandardError()) {
    // The C runtime buffers standard error when it is a file: a trace must be readable
    // while the program runs, not only after it ends.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}
}  // namespace castora
