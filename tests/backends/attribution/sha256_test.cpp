// The browser build's SHA-256 (plain C++) gives the digests libcrypto gives the desktop build, so
// an outbox written by either names the same keys.
#include <gtest/gtest.h>

#include <string>

#include "backends/attribution/key_digest.hpp"
#include "backends/attribution/sha256.hpp"

namespace runner {
namespace {

TEST(WebSha256, DigestsMatchLibcrypto) {
  std::string text;
  // Every length across the one- and two-block tails (55, 56, 63, 64 bytes …) and a long key.
  for (int length = 0; length <= 300; ++length) {
    EXPECT_EQ(sha256Hex(text), keyDigest(text)) << "length " << length;
    text += static_cast<char>('a' + length % 26 + (length % 7 == 0 ? 128 : 0));
  }
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace runner
