// The three cameras: the follow camera's late easing, the opening camera's follow periods and
// attachment, and the goal camera's swing, through small scenes in the headless host.
#include <gtest/gtest.h>

#include <string>

#include "app/game_types.hpp"
#include "player/player_script.hpp"
#include "stage/goal_camera_controller_script.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

HostOptions cameraOptions(float frameTime) {
  HostOptions o = SceneFixture::withoutPhysics();
  o.frameTime = frameTime;
  return o;
}

std::string withValues(std::string scene, const std::string& key, const std::string& value) {
  scene.replace(scene.find(key), key.size(), value);
  return scene;
}

void expectNear(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

// --- Follow camera -------------------------------------------------------------------------------

// The target at (7, 1, 50), offset.x 3 (never read), the camera at (−4, 0, 0).
constexpr const char* kFollowScene = R"({ "objects": [
  { "id": "target", "position": [7, 1, 50] },
  { "id": "camera", "position": [-4, 0, 0],
    "components": [ { "type": "CameraScript", "target": "target", "offset": [3, 5, -10] SPEED } ] } ] })";

struct FollowCase {
  const char* name;
  const char* speed;  // scene text for followSpeed, "" for the default 5
  float frameTime;
  Vec3 after;         // the camera after one frame
};

class FollowCameraTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(FollowCameraTest, EasesTowardAboveAndBehindTheTargetKeepingItsX) {
  const FollowCase& c = GetParam();
  SceneFixture fx(cameraOptions(c.frameTime));
  registerAllTypes(fx.types);
  const std::string speed = *c.speed ? std::string(", \"followSpeed\": ") + c.speed : "";
  auto& host = fx.load(withValues(kFollowScene, "SPEED", speed));
  host.runFrame();
  const Vec3 got = fx.object("camera").position();
  EXPECT_EQ(got.x, -4.0f);  // exactly: the goal keeps the camera's own x
  expectNear(got, c.after, c.name);
}

// The goal point is (−4, 6, 40); from (−4, 0, 0) that is (0, 6, 40) away.
INSTANTIATE_TEST_SUITE_P(
    Rates, FollowCameraTest,
    ::testing::Values(
        // 5 × 0.25 ≥ 1: exactly on the goal point.
        FollowCase{"RateTimesFrameAboveOne", "", 0.25f, Vec3(-4, 6, 40)},
        // 4 × 0.25 = 1.
        FollowCase{"RateTimesFrameExactlyOne", "4", 0.25f, Vec3(-4, 6, 40)},
        // 5 × 0.05 closes a quarter of the distance.
        FollowCase{"Partial", "", 0.05f, Vec3(-4, 1.5f, 10)},
        FollowCase{"NegativeRateStays", "-3", 0.25f, Vec3(-4, 0, 0)}),
    CaseName());

TEST(FollowCamera, LandsExactlyOnTheGoalPointBitForBit) {
  SceneFixture fx(cameraOptions(0.25f));
  registerAllTypes(fx.types);
  // Values for which c + (g − c) × 1 misses g by an ulp or more.
  auto& host = fx.load(R"({ "objects": [
    { "id": "target", "position": [5, 0.123, 0.123] },
    { "id": "camera", "position": [0.3, 0.9, 7.77],
      "components": [ { "type": "CameraScript", "target": "target", "offset": [0, 0, 0] } ] } ] })");
  host.runFrame();
  EXPECT_EQ(fx.object("camera").position(), Vec3(0.3f, 0.123f, 0.123f));
}

TEST(FollowCamera, SeesTheTargetWhereItsOwnFrameStepLeftItAndSkipsAMissingOne) {
  SceneFixture fx(cameraOptions(0.25f));
  registerAllTypes(fx.types);
  auto& host = fx.load(withValues(kFollowScene, "SPEED", ""));
  host.runFrame();
  fx.object("target").setPosition(Vec3(-20, 3, 80));
  host.runFrame();
  EXPECT_EQ(fx.object("camera").position(), Vec3(-4, 8, 70));
  fx.engine().destroy(&fx.object("target"));
  host.run(3);
  EXPECT_EQ(fx.object("camera").position(), Vec3(-4, 8, 70));
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);  // a missing target is tested, not an error
}

// --- Opening camera ------------------------------------------------------------------------------

// The PlayerScript sits on a hidden object: it carries the `start` flag the camera reads and gets
// no calls. The "player" object is a plain object the test moves by hand.
constexpr const char* kOpeningScene = R"({ "objects": [
  { "id": "flags", "active": false, "components": [ { "type": "PlayerScript" } ] },
  { "id": "player", "position": [2, 1, 10] },
  { "id": "rig", "position": [0, 0, -3], "children": [
    { "id": "camera", "position": [0, 4, 0], "components": [ { "type": "StartCameraFollow",
        "player": "player", "PlayerScript": "flags" EXTRA } ] } ] } ] })";

class OpeningCameraTest : public ::testing::Test {
 protected:
  OpeningCameraTest() : fx(cameraOptions(0.25f)) { registerAllTypes(fx.types); }
  HostCore& load(const std::string& extra = "") {
    return fx.load(withValues(kOpeningScene, "EXTRA", extra));
  }
  void startRun() { fx.component<PlayerScript>("flags").start = true; }
  SceneObject& camera() { return fx.object("camera"); }
  SceneFixture fx;
};

TEST_F(OpeningCameraTest, StaysStillUntilTheRunStarts) {
  auto& host = load();
  for (int i = 0; i < 5; ++i) {
    fx.object("player").setPosition(Vec3(static_cast<float>(i), 1, 10.0f + static_cast<float>(i)));
    host.runFrame();
  }
  EXPECT_EQ(camera().position(), Vec3(0, 4, -3));
  EXPECT_EQ(camera().parent(), &fx.object("rig"));
}

TEST_F(OpeningCameraTest, EachFrameClosesRateTimesFrameTimeOfTheRemainingDistance) {
  SceneFixture at60(cameraOptions(1.0f / 60.0f));
  registerAllTypes(at60.types);
  auto& host = at60.load(withValues(kOpeningScene, "EXTRA", ""));
  at60.component<PlayerScript>("flags").start = true;
  const Vec3 goal = Vec3(2, 1, 10) + Vec3(0, 2, -5);
  Vec3 expected(0, 4, -3);
  for (int i = 0; i < 3; ++i) {
    host.runFrame();
    expected += (goal - expected) * (1.0f / 30.0f);  // 2 per second at 60 frames a second
    expectNear(at60.object("camera").position(), expected, "frame " + std::to_string(i + 1));
  }
}

TEST_F(OpeningCameraTest, AttachesToThePlayerAfterFollowDurationKeepingItsWorldPosition) {
  auto& host = load(R"(, "followDuration": 1)");  // four frames of 0.25 s
  startRun();
  host.run(3);
  EXPECT_EQ(camera().parent(), &fx.object("rig"));
  const Vec3 before = camera().position();
  const Vec3 goal = Vec3(2, 1, 10) + Vec3(0, 2, -5);
  host.runFrame();  // timer reaches 1: the last easing step, then the attachment
  ASSERT_EQ(camera().parent(), &fx.object("player"));
  const Vec3 eased = before + (goal - before) * 0.5f;  // 2 × 0.25
  expectNear(camera().position(), eased, "world position kept");
  expectNear(camera().localPosition(), eased - Vec3(2, 1, 10), "local to the player");
  // From now on the player carries it; the easing pulls it on toward the offset point.
  fx.object("player").setPosition(Vec3(2, 1, 30));
  host.runFrame();
  const Vec3 carried = eased + Vec3(0, 0, 20);
  const Vec3 newGoal = Vec3(2, 1, 30) + Vec3(0, 2, -5);
  expectNear(camera().position(), carried + (newGoal - carried) * 0.5f, "carried and eased");
}

TEST_F(OpeningCameraTest, APeriodUnderWayWhenTheRunStopsRunsToItsEnd) {
  auto& host = load(R"(, "followDuration": 1, "followSpeed": 0)");
  startRun();
  host.run(2);
  fx.component<PlayerScript>("flags").start = false;  // the goal trigger
  host.runFrame();
  EXPECT_EQ(camera().parent(), &fx.object("rig"));
  host.runFrame();
  EXPECT_EQ(camera().parent(), &fx.object("player"));
  EXPECT_EQ(camera().position(), Vec3(0, 4, -3));  // a zero rate never moved it
}

// --- Goal camera ---------------------------------------------------------------------------------

// moveSpeed 60 at 1/60 s puts the camera on the goal point in one frame.
constexpr const char* kGoalScene = R"({ "objects": [
  { "id": "player", "position": [0, 0, 500], "rotation": [0, YAW, 0] },
  { "id": "rig", "position": [5, 5, 5], "children": [
    { "id": "camera", "position": [1, 1, 1], "components": [ { "type": "GoalCameraControllerScript",
        "player": "player", "moveSpeed": 60 EXTRA } ] } ] } ] })";

struct GoalCase {
  const char* name;
  const char* yaw;
  const char* extra;
  Vec3 goal;
};

class GoalCameraTest : public ::testing::TestWithParam<GoalCase> {};

TEST_P(GoalCameraTest, DetachesLandsOnTheGoalPointAndLooksAboveThePlayer) {
  const GoalCase& c = GetParam();
  SceneFixture fx(cameraOptions(1.0f / 60.0f));
  registerAllTypes(fx.types);
  auto& host = fx.load(withValues(withValues(kGoalScene, "YAW", c.yaw), "EXTRA", c.extra));
  host.run(2);
  SceneObject& camera = fx.object("camera");
  EXPECT_EQ(camera.position(), Vec3(6, 6, 6));  // idle until the flag rises
  fx.component<GoalCameraControllerScript>("camera").moveToGoalView = true;
  host.runFrame();
  EXPECT_EQ(camera.parent(), nullptr);
  expectNear(camera.position(), c.goal, "goal point");
  const Vec3 lookAt(0, 1.5f, 500);
  const Vec3 toward = (lookAt - camera.position()) / length(lookAt - camera.position());
  expectNear(camera.forward(), toward, "aimed 1.5 above the player");
  EXPECT_NEAR(camera.right().y, 0.0f, 1e-5f);  // world up kept as up: no roll
}

INSTANTIATE_TEST_SUITE_P(
    Views, GoalCameraTest,
    ::testing::Values(GoalCase{"Defaults", "0", "", Vec3(3, 2, 497)},
                      // rotateSpeed is not read: the turn is immediate either way.
                      GoalCase{"RotateSpeedChangesNothing", "0", R"(, "rotateSpeed": 0.01)", Vec3(3, 2, 497)},
                      // Turned 90°: right is −z and forward +x, so the view turns with the player.
                      GoalCase{"TurnedPlayer", "90", "", Vec3(-3, 2, 497)},
                      GoalCase{"OwnOffset", "0", R"(, "offset": [-1, 4, 2])", Vec3(-1, 4, 502)}),
    CaseName());

TEST(GoalCamera, DetachesEvenWhenThePlayerIsMissing) {
  SceneFixture fx(cameraOptions(1.0f / 60.0f));
  registerAllTypes(fx.types);
  auto& host = fx.load(withValues(withValues(kGoalScene, "YAW", "0"), "EXTRA", ""));
  fx.engine().destroy(&fx.object("player"));
  host.runFrame();
  fx.component<GoalCameraControllerScript>("camera").moveToGoalView = true;
  host.runFrame();
  EXPECT_EQ(fx.object("camera").parent(), nullptr);
  EXPECT_EQ(fx.object("camera").position(), Vec3(6, 6, 6));
  EXPECT_EQ(host.logLines().count("\"player\" is missing"), 1);
}

}  // namespace
}  // namespace runner::test
