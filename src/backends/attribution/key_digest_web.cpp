// The attribution records' key digest in the browser build, where there is no libcrypto.
#include "backends/attribution/key_digest.hpp"
#include "backends/attribution/sha256.hpp"

namespace runner {

std::string keyDigest(std::string_view key) { return sha256Hex(key); }

}  // namespace runner
