// The course's tagged volumes as the character runs into them: dash rings, obstacles and the
// wind effect, slope tops, walls, the damage zone, the goal line and the goal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/particles.hpp"
#include "player/player_scene.hpp"
#include "support/case_name.hpp"

namespace runner::test {
namespace {

class PlayerContacts : public PlayerCourse {
 protected:
  /// Runs frames and returns the forward advance of each.
  std::vector<float> advances(int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
      const float z = character().position().z;
      fx.host().runFrame();
      out.push_back(character().position().z - z);
    }
    return out;
  }
};

int countNear(const std::vector<float>& values, float target) {
  int n = 0;
  for (float v : values) n += std::abs(v - target) < 1e-3f ? 1 : 0;
  return n;
}

// --- Dash -----------------------------------------------------------------------------------------

struct DashCase {
  const char* name;
  std::vector<float> ringsAt;
};
void PrintTo(const DashCase& c, std::ostream* os) { *os << c.name; }

class Dash : public PlayerContacts, public ::testing::WithParamInterface<DashCase> {};

const DashCase kDashCases[] = {
    {"OneRing", {10.0f}},
    {"SecondRingDoesNotLengthenIt", {10.0f, 20.0f}},
};

TEST_P(Dash, AdvancesDoubleForOneSecondWithTheAuraShown) {
  CourseLayout course;
  int i = 0;
  for (float z : GetParam().ringsAt)
    course.objects.push_back(triggerBox("ring" + std::to_string(i++), "DashRing", Vec3(0, 1, z), Vec3(6, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  ASSERT_EQ(childrenNamed("DashAura"), 1);
  EXPECT_FALSE(childNamed("DashAura")->activeSelf());  // made hidden at set-up

  int auraFrames = 0;
  std::vector<float> steps;
  for (int f = 0; f < 150; ++f) {
    const float z = character().position().z;
    host.runFrame();
    steps.push_back(character().position().z - z);
    auraFrames += childNamed("DashAura")->activeSelf() ? 1 : 0;
  }
  // runSpeed × (1 + dashSpeed) per frame until dashTimer passes 1 s: 61 frames at 60 per second
  // (the frame that ends the dash still advances). The aura shows from the ring's frame and goes
  // in the frame that ends the dash.
  EXPECT_EQ(countNear(steps, 1.6f), 61);
  EXPECT_EQ(auraFrames, 60);
  EXPECT_FALSE(childNamed("DashAura")->activeSelf());
  // The aura rides 1.5 units behind the character.
  EXPECT_NEAR(childNamed("DashAura")->position().z, character().position().z - 1.5f, 1e-3f);
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Player, Dash, ::testing::ValuesIn(kDashCases),
                         CaseName());

// --- Obstacle slow-down and the wind effect ----------------------------------------------------------

TEST_F(PlayerContacts, ObstacleSlowsToTheFloorThenRecoversExactlyToTheDefaultSpeed) {
  CourseLayout course;
  course.objects.push_back(triggerBox("rock", "Obstacles", Vec3(0, 1, 10), Vec3(6, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  runUntil(host, [&] { return player().leaningBack; }, 60);
  ASSERT_TRUE(player().leaningBack);
  EXPECT_FLOAT_EQ(player().playerHelth, 90.0f);

  std::vector<float> speeds;
  for (int f = 0; f < 240; ++f) {
    host.runFrame();
    speeds.push_back(player().runSpeed);
  }
  // × 0.8 per frame from the hit's frame (0.64, 0.512, 0.41, 0.328) reaches the floor in the
  // fifth, and holds it until LeaningBackTimer passes 1 s, 61 frames after the hit.
  EXPECT_EQ(speeds[3], 0.3f);
  EXPECT_EQ(countNear(speeds, 0.3f), 57);
  // Then 0.5 per second back up, landing on defaultRunSpeed exactly (the wind effect needs it).
  std::size_t first = 0;
  while (first < speeds.size() && speeds[first] != 0.8f) ++first;
  ASSERT_LT(first, speeds.size());
  for (std::size_t i = 60; i + 1 < first; ++i) EXPECT_NEAR(speeds[i] - speeds[i - 1], 0.5f / 60.0f, 1e-5f) << i;
  EXPECT_GT(first, 110u);  // 0.5 per second from 0.3 to 0.8 takes a second
  for (std::size_t i = first; i < speeds.size(); ++i) ASSERT_EQ(speeds[i], 0.8f) << i;
  EXPECT_EQ(player().runSpeed, player().defaultRunSpeed);
  EXPECT_EQ(playerErrors(), 0);
}

TEST_F(PlayerContacts, WindEffectIsShownFadedOutAndBroughtBack) {
  CourseLayout course;
  course.objects.push_back(triggerBox("rock", "Obstacles", Vec3(0, 1, 10), Vec3(6, 4, 4)));
  auto& host = load(course);
  host.run(3);
  EXPECT_EQ(childrenNamed("Wind"), 0);  // nothing before the run
  ASSERT_TRUE(startRun());
  host.runFrame();
  ASSERT_EQ(childrenNamed("Wind"), 1);
  const Vec3 above = childNamed("Wind")->position() - character().position();
  EXPECT_NEAR(above.y, 3.0f, 1e-4f);
  ParticleSystem* particles = childNamed("Wind")->getComponent<ParticleSystem>();
  ASSERT_NE(particles, nullptr);
  EXPECT_EQ(particles->rateOverTime(), 40.0f);

  std::int64_t frames = runUntil(host, [&] { return player().leaningBack; }, 60);
  host.runFrame();
  ASSERT_EQ(childrenNamed("Wind"), 1);
  EXPECT_EQ(childNamed("Wind")->getComponent<ParticleSystem>()->rateOverTime(), 0.0f);  // fading
  host.run(58);
  EXPECT_EQ(childrenNamed("Wind"), 1);  // the particles out play for a second
  host.run(4);
  EXPECT_EQ(childrenNamed("Wind"), 0);

  // Back at the default speed (about two seconds after the hit) the effect returns, and stays.
  frames += runUntil(host, [&] { return player().runSpeed == player().defaultRunSpeed; }, 400 - frames);
  host.run(2);
  ASSERT_EQ(childrenNamed("Wind"), 1);
  EXPECT_EQ(childNamed("Wind")->getComponent<ParticleSystem>()->rateOverTime(), 40.0f);
  host.run(120);
  EXPECT_EQ(childrenNamed("Wind"), 1);
  EXPECT_EQ(playerErrors(), 0);
}

// --- Slope launch, walls --------------------------------------------------------------------------

TEST_F(PlayerContacts, SlopeTopThrowsTheCharacterUpAndLeavesAnEffectWhereItLaunched) {
  CourseLayout course;
  course.objects.push_back(triggerBox("slope", "SlopeTop", Vec3(0, 1, 10), Vec3(6, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  runUntil(host, [&] { return fx.engine().findObject("JumpEffect") != nullptr; }, 60);
  SceneObject* effect = fx.engine().findObject("JumpEffect");
  ASSERT_NE(effect, nullptr);
  // The velocity is replaced: forward × runSpeed plus 15 up. The frame step then added its own
  // forward advance of 0.8 to the position the effect was made at.
  EXPECT_EQ(body().velocity(), Vec3(0.0f, 15.0f, 0.8f));
  EXPECT_FLOAT_EQ(effect->position().z + 0.8f, character().position().z);
  EXPECT_FLOAT_EQ(effect->position().y, character().position().y);
  EXPECT_EQ(effect->parent(), nullptr);

  float top = character().position().y;
  for (int f = 0; f < 120; ++f) {
    host.runFrame();
    top = std::max(top, character().position().y);
  }
  EXPECT_GT(top, 10.0f);  // 15 up against gravity 9.81: about 11.5 units
  EXPECT_NE(fx.engine().findObject("JumpEffect"), nullptr);  // never removed by the player
  EXPECT_EQ(playerErrors(), 0);
}

TEST_F(PlayerContacts, ClimbsAWallAndStopsDeadWhenLeavingIt) {
  CourseLayout course;
  course.player = {{"runSpeed", "1"}, {"defaultRunSpeed", "1"}, {"climbSpeed", "0.2"}};
  course.objects.push_back(triggerBox("wall", "WallTriger", Vec3(0, 3, 10), Vec3(6, 6, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  std::int64_t frames = runUntil(host, [&] { return player().climOn; }, 60);
  ASSERT_TRUE(player().climOn);
  const float y0 = character().position().y;
  host.run(6);  // 0.1 s: five physics steps
  ASSERT_TRUE(player().climOn);
  EXPECT_TRUE(anim("Clim"));
  EXPECT_EQ(player().defaultRunSpeed, 0.2f);
  EXPECT_LT(player().runSpeed, 0.02f);  // pinned to 0 on every step, creeping up between them
  EXPECT_GT(character().position().y - y0, 2.0f);  // 30 per second up, less what gravity took

  frames += runUntil(host, [&] { return !player().climOn; }, 120 - frames);
  ASSERT_FALSE(player().climOn);
  EXPECT_FALSE(anim("Clim"));
  EXPECT_EQ(body().velocity(), Vec3(0.0f));
  EXPECT_EQ(player().defaultRunSpeed, 0.8f);  // the fixed value, not the scene's 1
  EXPECT_GT(character().position().y, 5.0f);
  EXPECT_EQ(playerErrors(), 0);
}

// --- Damage zone ------------------------------------------------------------------------------------

TEST_F(PlayerContacts, DamageZoneHitsOncePerSecondInsideCountedAcrossVisits) {
  CourseLayout course;
  course.objects.push_back(triggerBox("zone", "DamageZoneArea", Vec3(0, 1, -100), Vec3(4, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(runUntilGrounded());
  SceneObject& zone = fx.object("zone");
  const Vec3 onCharacter(0.0f, 1.0f, 0.0f);
  const Vec3 away(0.0f, 1.0f, -100.0f);

  zone.setPosition(onCharacter);
  host.run(36);  // 0.6 s inside
  EXPECT_EQ(player().playerHelth, 100.0f);
  zone.setPosition(away);
  host.run(60);  // outside the timer stands still
  EXPECT_EQ(player().playerHelth, 100.0f);

  zone.setPosition(onCharacter);
  host.run(20);  // 0.93 s inside in all
  EXPECT_EQ(player().playerHelth, 100.0f);
  host.run(12);  // past 1 s in all
  EXPECT_EQ(player().playerHelth, 90.0f);
  EXPECT_EQ(sounds.count("damage"), 1);
  EXPECT_EQ(fx.component<Image>("flash").color().a > 0.5f, true);  // the red flash

  host.run(55);  // 0.92 s of the next second
  EXPECT_EQ(player().playerHelth, 90.0f);
  host.run(10);
  EXPECT_EQ(player().playerHelth, 80.0f);
  EXPECT_EQ(sounds.count("damage"), 2);
  EXPECT_EQ(playerErrors(), 0);
}

// --- Goal line and goal -----------------------------------------------------------------------------

struct GoalLineCase {
  const char* name;
  bool goalLine;
  float advance;  // per frame while the dash runs
};
void PrintTo(const GoalLineCase& c, std::ostream* os) { *os << c.name; }

class GoalLine : public PlayerContacts, public ::testing::WithParamInterface<GoalLineCase> {};

const GoalLineCase kGoalLineCases[] = {
    {"DashAlone", false, 1.6f},
    {"AlignmentReplacesTheDashAdvance", true, 0.8f},
};

TEST_P(GoalLine, AlignsWithTheGoalKeepingOnlyTheForwardAdvance) {
  const GoalLineCase& c = GetParam();
  CourseLayout course;
  course.player = {{"goal", R"("goal")"}};
  course.objects.push_back(R"({ "id": "goal", "position": [10, 0, 900] })");
  course.objects.push_back(triggerBox("ring", "DashRing", Vec3(0, 1, 10), Vec3(6, 4, 4)));
  if (c.goalLine) course.objects.push_back(triggerBox("line", "GoalLine", Vec3(0, 1, 10), Vec3(6, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  runUntil(host, [&] { return player().dashOn; }, 60);
  ASSERT_TRUE(player().dashOn);
  const std::vector<float> steps = advances(30);
  EXPECT_EQ(countNear(steps, c.advance), 30);
  if (c.goalLine) {
    // Each frame closes dt × alignSpeed = 1/30 of the distance to the goal's x.
    const float x = character().position().x;
    host.runFrame();
    EXPECT_NEAR(character().position().x, x + (10.0f - x) / 30.0f, 1e-4f);
    EXPECT_GT(x, 5.0f);
  } else {
    EXPECT_NEAR(character().position().x, 0.0f, kSolverDrift);
  }
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Player, GoalLine, ::testing::ValuesIn(kGoalLineCases),
                         CaseName());

TEST_F(PlayerContacts, GoalClearsTheStageAndStopsTheCharacter) {
  CourseLayout course;
  course.objects.push_back(triggerBox("goalVolume", "Goal", Vec3(0, 1, 20), Vec3(6, 4, 4)));
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  runUntil(host, [&] { return stage().stageCear; }, 60);
  ASSERT_TRUE(stage().stageCear);
  EXPECT_FALSE(player().start);
  EXPECT_EQ(player().runSpeed, 0.0f);
  EXPECT_TRUE(anim("Goal"));

  // Stopped for good: no advance, no recovery, no steering.
  const Vec3 at = character().position();
  host.pointerDown({100, kSteeringY});
  host.runFrame();
  host.pointerMove({400, kSteeringY});
  host.run(30);
  EXPECT_NEAR(character().position().z, at.z, 1e-3f);
  EXPECT_NEAR(character().position().x, at.x, kSolverDrift);
  EXPECT_EQ(player().runSpeed, 0.0f);
  host.run(40);
  EXPECT_EQ(childrenNamed("Wind"), 0);  // faded out over a second at speed 0
  EXPECT_EQ(playerErrors(), 0);
}

}  // namespace
}  // namespace runner::test
