// Hits and health: only health equal to 0 exactly ends the run.
#include <gtest/gtest.h>

#include <string>

#include "player/player_scene.hpp"
#include "support/case_name.hpp"

namespace runner::test {
namespace {

struct HitsCase {
  const char* name;
  const char* difficultLevel;
  float finalHealth;
  bool down;
};
void PrintTo(const HitsCase& c, std::ostream* os) { *os << c.name; }

class TenHits : public PlayerCourse, public ::testing::WithParamInterface<HitsCase> {};

// damage 10 from 100: at 1 the tenth hit lands on 0 exactly (then the zero-health step takes one
// more); at 1.5 health runs 100, 85, … 10, −5, … and passes 0 without touching it.
const HitsCase kHitsCases[] = {
    {"TenthHitOfTenLandsOnZeroAndEndsTheRun", "1", -1.0f, true},
    {"DifficultyOneAndAHalfNeverEndsIt", "1.5", -50.0f, false},
};

TEST_P(TenHits, EndTheRunOnlyAtZeroExactly) {
  const HitsCase& c = GetParam();
  CourseLayout course;
  course.player = {{"difficultLevel", c.difficultLevel}};
  for (int i = 0; i < 10; ++i)
    course.objects.push_back(triggerBox("rock" + std::to_string(i), "Obstacles",
                                      Vec3(0, 1, 20.0f + 20.0f * static_cast<float>(i)), Vec3(6, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  host.run(900);  // well past the last obstacle, even at the slowed speed
  EXPECT_EQ(sounds.count("damage"), 10);
  EXPECT_EQ(player().playerHelth, c.finalHealth);
  EXPECT_EQ(fx.component<Slider>("hp").value(), c.finalHealth);
  EXPECT_EQ(fx.component<Slider>("hp").maxValue(), 100.0f);
  EXPECT_EQ(stage().gameOver, c.down);
  EXPECT_EQ(anim("Miss"), c.down);
  EXPECT_EQ(fx.object("restart").activeSelf(), c.down);
  if (c.down) {
    // Down at the tenth obstacle: stopped there, with no speed to recover.
    EXPECT_LT(character().position().z, 205.0f);
    EXPECT_EQ(player().runSpeed, 0.0f);
  } else {
    EXPECT_GT(character().position().z, 300.0f);
  }
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Player, TenHits, ::testing::ValuesIn(kHitsCases),
                         CaseName());

class PlayerDamage : public PlayerCourse {};

TEST_F(PlayerDamage, HitsAfterTheStageIsLostNeitherSoundNorCost) {
  CourseLayout course;
  course.groundEnd = 5.0f;
  course.player = {{"dethFallLine", "-2"}};
  // An obstacle below the fall line, met after the run is lost.
  course.objects.push_back(triggerBox("rock", "Obstacles", Vec3(0, -10, 40), Vec3(10, 14, 100)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  host.run(120);
  EXPECT_TRUE(stage().gameOver);
  EXPECT_LT(character().position().y, -8.0f);  // through the obstacle's volume
  EXPECT_EQ(sounds.count("damage"), 0);
  EXPECT_EQ(player().playerHelth, 100.0f);
  EXPECT_EQ(fx.component<Image>("flash").color(), (Color{0, 0, 0, 0}));
  EXPECT_EQ(playerErrors(), 0);
}

}  // namespace
}  // namespace runner::test
