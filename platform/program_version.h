#pragma once
// The running program's own file version: on Windows read from the version resource
// of its executable file; elsewhere the version the build was configured with.
#include <optional>

namespace castora {

struct ProgramFileVersion {
  unsigned major = 0, minor = 0, build = 0, revision = 0;
  bool operator==(const ProgramFileVersion&) const = default;
};

// Empty when the executable carries no version resource.
std::optional<ProgramFileVersion> OwnFileVersion();

}  // namespace castora
