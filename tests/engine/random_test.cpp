// The engine's generator: SplitMix64's published sequence, so that a seed plays the same particles,
// players and monkey on every machine and in every later build.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/random.hpp"

namespace runner {
namespace {

TEST(Random, ASeedGivesSplitMix64sSequence) {
  // The reference implementation's first outputs for seed 0.
  SplitMix64 random(0);
  EXPECT_EQ(random.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(random.next(), 0x06c45d188009454fULL);
  // mix is the first draw of a seed's sequence.
  for (std::uint64_t seed : {0ULL, 1ULL, 0x123456789abcdefULL})
    EXPECT_EQ(SplitMix64::mix(seed), SplitMix64(seed).next());
  EXPECT_EQ(hashBytes(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(hashBytes("a"), 0xaf63dc4c8601ec8cULL);  // FNV-1a's published value
}

TEST(Random, DrawsStayInTheirRanges) {
  SplitMix64 random(7);
  struct Case {
    int low, high;
  } cases[] = {{0, 0}, {-3, 3}, {0, 99}, {-2147483647 - 1, 2147483647}};
  for (const Case& c : cases) {
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
      const int v = random.between(c.low, c.high);
      ASSERT_GE(v, c.low);
      ASSERT_LE(v, c.high);
      sawLow = sawLow || v == c.low;
      sawHigh = sawHigh || v == c.high;
    }
    if (c.high - static_cast<long long>(c.low) < 100) {
      EXPECT_TRUE(sawLow && sawHigh) << c.low << ".." << c.high;
    }
  }
  for (int i = 0; i < 2000; ++i) {
    const float u = random.unit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

}  // namespace
}  // namespace runner
