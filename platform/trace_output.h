#pragma once
// Where trace lines go when no sink is installed: the system's diagnostic output.
#include <string_view>

namespace castora {
void WriteTraceToSystem(std::string_view text);
}  // namespace castora
