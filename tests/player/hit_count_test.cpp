// The hit count that the result panel shows and the headless stage report prints: how many hits
// explain a fall of health, from the character's cost per hit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "player/player_script.hpp"

namespace runner::test {
namespace {

struct HitCountCase {
  const char* name;
  float damage;
  float difficultLevel;
  float healthBefore;
  float healthNow;
  std::int32_t hits;
};

const HitCountCase kCases[] = {
    {"NoFall", 10.0f, 1.0f, 100.0f, 100.0f, 0},
    {"HealthRising", 10.0f, 1.0f, 90.0f, 100.0f, 0},
    {"OneHit", 10.0f, 1.0f, 100.0f, 90.0f, 1},
    {"OneHitAtOneAndAHalf", 10.0f, 1.5f, 100.0f, 85.0f, 1},
    {"ThreeHitsInOneFrame", 10.0f, 1.0f, 100.0f, 70.0f, 3},
    {"PastZeroStillCounts", 10.0f, 1.5f, 10.0f, -5.0f, 1},
    {"FallSmallerThanAHitIsOne", 10.0f, 1.0f, 100.0f, 98.0f, 1},
    {"FreeHitsCannotBeToldApartAndCountOne", 10.0f, 0.0f, 100.0f, 99.0f, 1},
    {"NearlyFreeHitsStopAtTheLargestCount", 10.0f, 1.0e-38f, 100.0f, 90.0f,
     std::numeric_limits<std::int32_t>::max()},
};

TEST(HitCount, HitsExplainingAFallOfHealth) {
  for (const HitCountCase& c : kCases) {
    SCOPED_TRACE(c.name);
    PlayerScript player;
    player.damage = c.damage;
    player.difficultLevel = c.difficultLevel;
    player.playerHelth = c.healthNow;
    EXPECT_EQ(player.hitsSince(c.healthBefore), c.hits);
  }
}

}  // namespace
}  // namespace runner::test
