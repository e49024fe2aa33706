#pragma once
// Cutting UTF-8 text to a number of characters, as the settings texts are limited.
#include <cstddef>
#include <string>

namespace castora {

// The text cut to at most max_chars characters; UTF-8 sequences are never split.
std::string CutToChars(const std::string& text, size_t max_chars);

}  // namespace castora
