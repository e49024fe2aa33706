#pragma once
// The user's name goes to the receiver in pieces of at most 11 UTF-8 bytes: the first
// with SET_NAME, the rest with SET_NAME_MORE. A character is never split across pieces.
#include <string>
#include <string_view>
#include <vector>

namespace castora::proto {

// Splits UTF-8 text into pieces of whole characters, each at most 11 bytes. An empty
// name gives no pieces. A byte that does not start a valid sequence travels alone.
std::vector<std::string> SplitNamePieces(std::string_view utf8Name);

}  // namespace castora::proto
