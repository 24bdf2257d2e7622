#include "backends/attribution/key_digest.hpp"

#include <openssl/evp.h>

#include "engine/check.hpp"

namespace runner {

std::string keyDigest(std::string_view key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const int ok = EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
  // SHA-256 over memory has no failure mode short of a broken libcrypto.
  RUNNER_CHECK(ok == 1 && size == 32, "SHA-256 of a key in memory gives 32 bytes");
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (unsigned int i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

}  // namespace runner
