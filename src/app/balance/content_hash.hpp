#pragma once
/// A 64-bit hash of bytes (FNV-1a), to tell whether two texts are the same: the scene file that
/// shards were played from, the plan they share, a shard file's checksum. Not for secrets.
#include <cstdint>
#include <string_view>

#include "engine/random.hpp"

namespace runner {

inline std::uint64_t contentHash(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
  return hashBytes(bytes, hash);
}

}  // namespace runner
