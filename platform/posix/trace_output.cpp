/*
 * Writes trace text to standard error exactly as given, adding no newline.
 */
#include "platform/trace_output.h"

#include <cstdio>

namespace castora {
void WriteTraceToSystem(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }
}  // namespace castora
