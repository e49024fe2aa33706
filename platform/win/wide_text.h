#pragma once
// UTF-8 ↔ UTF-16 at the boundary of the wide-character Windows API.
#include <string>
#include <string_view>

namespace castora::win {
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
}  // namespace castora::win
