/*
 * Computes the MD5 digest with Windows CNG and spells it out in hexadecimal. Md5 carries the
 * outcome of each step in ok, so a failure skips the remaining steps but still reaches the
 * cleanup. Md5HexDigest turns a failure into an empty string.
 */
#include "discovery/md5_digest.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <vector>

namespace castora {
namespace {
constexpr DWORD kMd5Length = 16;

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors are
// negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// CNG's one-shot MD5: provider, hash object, data, result; every handle closed.
bool Md5(std::string_view bytes, unsigned char (&digest)[kMd5Length]) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) return false;
  DWORD object_length = 0;
  DWORD written = 0;
  bool ok = Succeeded(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_length),
                                        sizeof object_length, &written, 0));
  // CNG keeps the hash state in this buffer, so it must outlive the hash handle; it is released
  // only on return, after BCryptDestroyHash.
  std::vector<UCHAR> object(ok ? object_length : 0);
  BCRYPT_HASH_HANDLE hash = nullptr;
  ok = ok && Succeeded(BCryptCreateHash(algorithm, &hash, object.data(), object_length, nullptr, 0, 0));
  // BCryptHashData takes a 32-bit length: large inputs go in pieces.
  constexpr size_t kMaxPiece = 1u << 30;
  // An input of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB. Empty input skips the loop and
  // gives the digest of no bytes.
  for (size_t done = 0; ok && done < bytes.size();) {
    size_t piece = bytes.size() - done < kMaxPiece ? bytes.size() - done : kMaxPiece;
    ok = Succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)),
                                  static_cast<ULONG>(piece), 0));
    done += piece;
  }
  ok = ok && Succeeded(BCryptFinishHash(hash, digest, kMd5Length, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}
}  // namespace

std::string Md5HexDigest(std::string_view bytes) {
  unsigned char digest[kMd5Length];
  if (!Md5(bytes, digest)) return {};
  std::string hex;
  hex.reserve(kMd5Length * 2);
  // Room for two digits and the terminating null that snprintf writes.
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace castora
