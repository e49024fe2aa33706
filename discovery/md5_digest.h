#pragma once
// The manager password credential: MD5 (RFC 1321) of the password's bytes as 32
// lower-case hexadecimal digits ("%02x" per byte, in digest order).
#include <string>
#include <string_view>

namespace castora {

std::string Md5HexDigest(std::string_view bytes);

}  // namespace castora
