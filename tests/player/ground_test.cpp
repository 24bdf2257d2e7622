// Leaving and touching the ground: the landing animation pair and sound, and the fall line.
#include <gtest/gtest.h>

#include "player/player_scene.hpp"
#include "support/case_name.hpp"

namespace runner::test {
namespace {

class PlayerGround : public PlayerCourse {};

TEST_F(PlayerGround, LandingAnimationAndSoundOncePerGroundContact) {
  CourseLayout course;
  course.playerAt = Vec3(0.0f, 2.0f, 0.0f);
  course.groundEnd = 5.0f;
  // A lower piece further on: running off the first one lands the character a second time.
  course.objects.push_back(R"({ "id": "lower", "tag": "Ground", "layer": "Ground", "position": [0, -3.5, 500],
      "components": [ { "type": "BoxCollider", "size": [80, 1, 980] } ] })");
  auto& host = load(course);

  int landingFrames = 0;
  int landingRises = 0;
  bool wasLanding = false;
  auto watch = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      host.runFrame();
      const bool landing = anim("Landing");
      landingFrames += landing ? 1 : 0;
      landingRises += (landing && !wasLanding) ? 1 : 0;
      wasLanding = landing;
    }
  };

  watch(90);  // the drop at load onto the first piece
  EXPECT_EQ(landingRises, 1);
  EXPECT_EQ(landingFrames, 1);  // LaidingStart and LaidingEnd run one frame apart
  EXPECT_TRUE(anim("isGround"));
  EXPECT_EQ(sounds.count("landing"), 1);

  ASSERT_TRUE(player().isGround);
  click(kStartButtonAt);
  watch(120);  // off the edge, through the air, onto the lower piece
  EXPECT_TRUE(player().isGround);
  EXPECT_LT(character().position().y, -2.5f);
  EXPECT_EQ(landingRises, 2);
  EXPECT_EQ(landingFrames, 2);
  EXPECT_EQ(sounds.count("landing"), 2);
  EXPECT_FALSE(anim("FirstAirJump"));
  EXPECT_EQ(playerErrors(), 0);
}

TEST_F(PlayerGround, AirAnimationStartsAfterTheAirDelay) {
  CourseLayout course;
  course.groundEnd = 5.0f;
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  int frame = 0;
  while (player().isGround && frame < 60) {
    host.runFrame();
    ++frame;
  }
  ASSERT_FALSE(player().isGround);
  EXPECT_FALSE(anim("FirstAirJump"));
  host.run(8);  // 0.133 s: past airDelay 0.1 even if the ray still found the edge for a frame
  EXPECT_TRUE(anim("FirstAirJump"));
  EXPECT_FALSE(anim("isGround"));
}

TEST_F(PlayerGround, FallLineEndsTheRunOnceAndLeavesTheSceneLoaded) {
  CourseLayout course;
  course.groundEnd = 5.0f;
  course.player = {{"dethFallLine", "-5"}};
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  int frames = 0;
  while (character().position().y > -5.0f && frames < 300) {
    EXPECT_FALSE(stage().gameOver);
    host.runFrame();
    ++frames;
  }
  EXPECT_TRUE(stage().gameOver);
  EXPECT_TRUE(player().fallMiss);
  EXPECT_FALSE(player().MissCollision);

  // The fall does not stop the character: it keeps running forward and can still be steered.
  const Vec3 at = character().position();
  host.pointerDown({100, kSteeringY});
  host.runFrame();
  host.pointerMove({154, kSteeringY});
  host.run(12);  // past the delayed MIss (0.1 s), which finds the stage over
  EXPECT_GT(character().position().z, at.z + 9.0f);
  EXPECT_NEAR(character().localPosition().x, at.x + 1.0f, kSolverDrift);
  EXPECT_TRUE(fx.object("restart").activeSelf());
  EXPECT_EQ(host.logLines().count("was not loaded"), 0);  // no reload was asked for
  EXPECT_EQ(playerErrors(), 0);
}

// Two ground pieces that meet (end to end, or the second overlapping the first by a unit, as a
// slope meets a lane): the character runs from one onto the other and stands on ground all the
// way, with one landing; the flag falls only when it runs off the end of the last piece.
struct Seam {
  const char* name;
  float nextStart;  // where the second piece begins along z; the first ends at z = 5
};
void PrintTo(const Seam& s, std::ostream* os) { *os << s.name; }
class GroundSeam : public PlayerCourse, public ::testing::WithParamInterface<Seam> {};

TEST_P(GroundSeam, OnTheGroundAcrossTheSeamUntilTheLastPieceEnds) {
  CourseLayout course;
  course.groundEnd = 5.0f;
  const float start = GetParam().nextStart;
  const float end = 60.0f;
  course.objects.push_back(R"({ "id": "next", "tag": "Ground", "layer": "Ground", "position": [0, -0.5, )" +
                           std::to_string((start + end) / 2.0f) +
                           R"(], "components": [ { "type": "BoxCollider", "size": [80, 1, )" +
                           std::to_string(end - start) + R"(] } ] })");
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  const int landingsAtStart = sounds.count("landing");
  int airFrames = 0;
  while (character().position().z < end - 1.0f && host.engine().time().frameCount < 400) {
    host.runFrame();
    airFrames += player().isGround ? 0 : 1;
  }
  EXPECT_GT(character().position().z, 10.0f) << "past the seam";
  EXPECT_EQ(airFrames, 0);
  EXPECT_EQ(sounds.count("landing"), landingsAtStart);
  EXPECT_FALSE(anim("FirstAirJump"));

  // Off the far end: the last contact ends and the flag falls.
  runUntil(host, [&] { return !player().isGround; }, 60);
  EXPECT_FALSE(player().isGround);
  EXPECT_FALSE(player().laidingOn);
  EXPECT_EQ(playerErrors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, GroundSeam,
                         ::testing::Values(Seam{"EndToEnd", 5.0f}, Seam{"Overlapping", 4.0f}),
                         CaseName());

}  // namespace
}  // namespace runner::test
