/*
 * Reports the program's version from the CASTORA_VERSION values, with 0 last.
 */
#include "platform/program_version.h"

namespace castora {
std::optional<ProgramFileVersion> OwnFileVersion() {
  return ProgramFileVersion{CASTORA_VERSION_MAJOR, CASTORA_VERSION_MINOR, CASTORA_VERSION_BUILD, 0};
}
}  // namespace castora
