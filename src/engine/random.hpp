#pragma once
/// The engine's random generator: SplitMix64, seeded explicitly, the same sequence for a seed on
/// every machine and standard library (the standard distributions differ between libraries, so
/// every draw here is plain integer arithmetic). Particles, the balance's players and the test
/// monkey all draw from it; nothing that affects a run draws from anywhere else.
#include <cstdint>
#include <string_view>

namespace runner {

/// FNV-1a (64 bits) over `bytes`, continuing from `hash`: a name's bits for a seed, or a text's
/// fingerprint.
constexpr std::uint64_t hashBytes(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL) {
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return hash;
}

/// SplitMix64: a 64-bit state advanced by a fixed odd step, each state spread over the whole word.
class SplitMix64 {
 public:
  /// The sequence of `seed`.
  explicit SplitMix64(std::uint64_t seed = 0) : state_(seed) {}

  /// The next 64 random bits.
  std::uint64_t next() {
    state_ += kStep;
    return spread(state_);
  }
  /// Uniform in [0, 1): the top 24 bits, exact in a float.
  float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
  /// A whole number from `low` to `high`, both included (`low` ≤ `high`).
  int between(int low, int high) {
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    return static_cast<int>(low + static_cast<std::int64_t>(next() % span));
  }

  /// The first draw of the sequence of `x`: spreads the bits of a seed over the whole word, so that
  /// seeds that differ in a bit give unrelated streams.
  static constexpr std::uint64_t mix(std::uint64_t x) { return spread(x + kStep); }

 private:
  static constexpr std::uint64_t kStep = 0x9e3779b97f4a7c15ULL;
  static constexpr std::uint64_t spread(std::uint64_t z) {
    z = (z ^ (z >> 30u)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27u)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31u);
  }

  std::uint64_t state_;
};

}  // namespace runner
