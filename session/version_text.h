#pragma once
// The receiver's version text "major.minor.patch" and its three numbers.
#include <string_view>

namespace castora::proto {

struct VersionNumbers {
  int major = 0;
  int minor = 0;
  int patch = 0;
  bool operator==(const VersionNumbers&) const = default;
};

// major: before the first "."; patch: after the last "."; minor: between the first and
// the last "." (after the dot when there is only one); no dot: the whole text for each.
// Each number is the decimal value of its leading digits (0 when there are none).
VersionNumbers ParseVersionText(std::string_view text);

}  // namespace castora::proto
