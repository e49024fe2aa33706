#pragma once
// Peer texts are UTF-8; what is not valid UTF-8 is shown as U+FFFD per bad sequence
// instead of being handed on as is.
#include <string>
#include <string_view>

namespace castora {

std::string ValidUtf8(std::string_view text);

}  // namespace castora
