/*
 * Formats trace text and passes it to the installed sink or, when that is empty, to the system's
 * output, with one mutex guarding both the swap and the write.
 */
#include "platform/trace.h"

#include "platform/trace_output.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace castora {
namespace {
std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}
TraceSink& Sink() {
  static TraceSink sink;
  return sink;
}
}  // namespace

void SetTraceSink(TraceSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

void TraceWrite(std::string_view text) {
  // The lock is held while the sink runs, so a sink must not trace or install another.
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink()) {
    Sink()(text);
    return;
  }
  WriteTraceToSystem(text);
}

void TraceF(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the untruncated length: for 1500 characters n is 1500, and the first 1023
  // are passed on.
  size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  TraceWrite(std::string_view(line, len));
}

}  // namespace castora
