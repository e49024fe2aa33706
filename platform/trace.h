#pragma once
// The one diagnostic output of the program (the role of the Windows debugger output).
// Lines go to standard error unless a sink is installed (tests capture them).
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace castora {

using TraceSink = std::function<void(std::string_view line)>;

// Installs a sink for every trace line; an empty function restores standard error.
void SetTraceSink(TraceSink sink);

// Writes a line exactly as given (callers include their own "\n", as the program's texts do).
void TraceWrite(std::string_view text);

// printf-style formatting into one line, then TraceWrite.
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace castora

// Writes the line only while the given trace switch (a std::atomic<int>) is on.
#define CASTORA_TRACE_IF(traceSwitch, ...)                               \
  do {                                                                   \
    if ((traceSwitch).load(std::memory_order_relaxed)) ::castora::TraceF(__VA_ARGS__); \
  } while (0)
