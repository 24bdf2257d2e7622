#pragma once
/// A small seeded generator whose every draw is the same on every machine and standard library:
/// a PCG32 stream with uniform and normal draws made from plain arithmetic (the standard
/// library's distributions differ between implementations, and the normal draw here uses no
/// transcendental function, whose last bit may differ between maths libraries). Its seeds are
/// spread by the engine's generator (engine/random.hpp).
#include <cstdint>
#include <string_view>

#include "engine/random.hpp"

namespace runner {

/// PCG32 (64-bit state, 32-bit output, "XSH RR" permutation).
class Random {
 public:
  /// The stream for `seed`; streams of different seeds are unrelated.
  explicit Random(std::uint64_t seed = 0) {
    inc_ = (mix(seed ^ 0x5851f42d4c957f2dULL) << 1u) | 1u;
    next();
    state_ += mix(seed);
    next();
  }

  /// The next 32 random bits.
  std::uint32_t next() {
    const std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto shifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (shifted >> rotation) | (shifted << ((0u - rotation) & 31u));
  }

  /// Uniform in [0, 1): 32 bits scaled exactly.
  double uniform() { return static_cast<double>(next()) * (1.0 / 4294967296.0); }

  /// Standard normal (mean 0, deviation 1), approximated by the sum of twelve uniforms less 6
  /// (within ±6; the tails beyond 3 deviations are thinner than a true normal's).
  double normal() {
    double sum = 0.0;
    for (int i = 0; i < 12; ++i) sum += uniform();
    return sum - 6.0;
  }

  /// Spreads the bits of `x` over the whole word (SplitMix64::mix).
  static std::uint64_t mix(std::uint64_t x) { return SplitMix64::mix(x); }

  /// A seed made from a seed and a name (FNV-1a over the name's bytes, then mixed).
  static std::uint64_t seedFor(std::uint64_t seed, std::string_view name) { return mix(seed ^ mix(hashBytes(name))); }

 private:
  std::uint64_t state_ = 0;
  std::uint64_t inc_ = 1;
};

}  // namespace runner
