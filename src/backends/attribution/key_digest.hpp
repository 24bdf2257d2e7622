#pragma once
/// What the attribution records keep of an app key: its SHA-256, never the key.
#include <string>
#include <string_view>

namespace runner {

/// The SHA-256 of `key` as 64 lowercase hex digits.
std::string keyDigest(std::string_view key);

}  // namespace runner
