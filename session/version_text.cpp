/*
 * Splits a version text at its first and last dot and reads the leading digits of each piece, so a
 * piece without digits counts as 0 instead of failing.
 */
#include "session/version_text.h"

namespace castora::proto {
namespace {

constexpr int kDecimalLimit = 100'000'000;  // more digits than any version carries

int LeadingDecimal(std::string_view text) {
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Tested before the multiplication: value is at most 99,999,999 here, so the result stays
    // within 999,999,999 and fits an int.
    if (value >= kDecimalLimit) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

VersionNumbers ParseVersionText(std::string_view text) {
  size_t first = text.find('.');
  if (first == std::string_view::npos) {
    int all = LeadingDecimal(text);
    return {all, all, all};
  }
  size_t last = text.rfind('.');
  VersionNumbers v;
  v.major = LeadingDecimal(text.substr(0, first));
  v.patch = LeadingDecimal(text.substr(last + 1));
  v.minor = first == last ? LeadingDecimal(text.substr(first + 1))
                          : LeadingDecimal(text.substr(first + 1, last - first - 1));
  return v;
}

}  // namespace castora::proto
