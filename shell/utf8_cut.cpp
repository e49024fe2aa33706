/*
 * Counts the bytes that start a character and cuts before the first beyond the limit, never inside
 * a sequence.
 */
#include "shell/utf8_cut.h"

namespace castora {

std::string CutToChars(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (lead) {
      if (chars == max_chars) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

}  // namespace castora
