/*
 * Computes the MD5 digest through OpenSSL's EVP interface and spells it out in hexadecimal; an
 * empty string means that a step failed.
 */
#include "discovery/md5_digest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace castora {

std::string Md5HexDigest(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The null test comes first, so a failed allocation never reaches the EVP calls; the unique_ptr
  // frees the context on both returns.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    return {};
  }
  std::string hex;
  hex.reserve(length * 2);
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace castora
