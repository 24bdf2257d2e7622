// What the HUD and the animator are told about the character's speed, including a teleport and a
// frame of zero length.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "player/player_scene.hpp"

namespace runner::test {
namespace {

class PlayerReadout : public PlayerCourse {};

TEST_F(PlayerReadout, SpeedReadoutShowsWorldUnitsPerSecondAndSaturatesOnATeleport) {
  CourseLayout course;
  auto& host = load(course);
  ASSERT_TRUE(startRun());
  host.run(30);
  const std::string& text = fx.component<Text>("speed").text();
  // 0.8 per frame at 60 frames per second, rounded down: 47 or 48 by float rounding.
  EXPECT_TRUE(text == "Speed: 48" || text == "Speed: 47") << text;
  EXPECT_NEAR(animator().getFloat("run"), 48.0f / 50.0f, 1e-3f);

  // A teleport 1e9 units ahead: 1e10 units per second, beyond any 32-bit number.
  const Vec3 p = character().position();
  character().setPosition(Vec3(p.x, p.y, p.z + 1e9f));
  host.run(6);
  EXPECT_EQ(fx.component<Text>("speed").text(), "Speed: 2147483647");
  EXPECT_EQ(playerErrors(), 0);
}

TEST_F(PlayerReadout, SpeedReadoutStandsStillBeforeTheRun) {
  CourseLayout course;
  auto& host = load(course);
  host.run(30);
  EXPECT_EQ(fx.component<Text>("speed").text(), "");
}

class ZeroFrameTime : public PlayerCourse {
 protected:
  ZeroFrameTime() : PlayerCourse(options()) {}
  static HostOptions options() {
    HostOptions o = SceneFixture::defaultOptions();
    o.frameTime = 0.0f;
    return o;
  }
};

TEST_F(ZeroFrameTime, RunValueIsZeroNotInfinite) {
  CourseLayout course;
  auto& host = load(course);
  host.run(2);
  character().setPosition(Vec3(0.0f, 0.05f, 25.0f));
  host.runFrame();
  const float run = animator().getFloat("run");
  EXPECT_FALSE(std::isnan(run));
  EXPECT_EQ(run, 0.0f);
  EXPECT_EQ(playerErrors(), 0);
}

}  // namespace
}  // namespace runner::test
