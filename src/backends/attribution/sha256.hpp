#pragma once
/// SHA-256 in plain C++, for the browser build, which has no libcrypto. The desktop build digests
/// with libcrypto; a test checks that both give the same digests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

/// The SHA-256 of `data`.
std::array<std::uint8_t, 32> sha256(std::string_view data);

/// The SHA-256 of `data` as 64 lowercase hex digits.
std::string sha256Hex(std::string_view data);

}  // namespace runner
