// The shipped stage as it feels to play: nothing lands when the scene loads, the wall's climb
// ends on its ledge in one go, and the opening camera keeps the character large on the phone's
// screen without a jolt when it attaches to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/physics.hpp"
#include "engine/rendering.hpp"
#include "host/core/host.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"
#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"

namespace runner::test {
namespace {

constexpr std::int64_t kMostFrames = 60 * 60;

// Proposal3 as shipped, or with `from` replaced by `to`.
std::string stageText(const std::string& from = "", const std::string& to = "") {
  std::ifstream in(RUNNER_SOURCE_DIR "/assets/scenes/Proposal3.json", std::ios::binary);
  std::string scene{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!from.empty()) {
    const auto at = scene.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) scene.replace(at, from.size(), to);
  }
  return scene;
}

// The shipped stage in `host`, with the recorded goal run as its input.
void startGoalRun(HostCore& host) {
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  auto input = InputScript::load(RUNNER_SOURCE_DIR "/assets/inputs/goal_run.txt");
  ASSERT_TRUE(input) << input.message();
  host.script() = std::move(*input);
}

struct SoundCount final : EngineObserver {
  void soundPlayed(const SceneObject&, const AudioClip&) override { ++played; }
  int played = 0;
};

TEST(StageFeel, NothingLandsWhenTheSceneLoads) {
  HostCore host(gameTypes(), shippedAssets());
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  SoundCount sounds;
  host.engine().addObserver(&sounds);
  const SceneObject& player = objectIn(host.engine(), "player");
  auto& animator = *player.getComponent<Animator>();
  bool landing = false;
  for (int frame = 0; frame < 60; ++frame) {
    host.runFrame();
    landing = landing || animator.getBool("Landing");
  }
  host.engine().removeObserver(&sounds);
  EXPECT_EQ(sounds.played, 0);
  EXPECT_FALSE(landing);
  // It stands on the ground all the same: the start control takes at once.
  EXPECT_TRUE(player.getComponent<PlayerScript>()->isGround);
  EXPECT_NEAR(player.position().y, 1.0f, 0.01f);
}

// The autopilot clears the stage; at the wall the character comes in dashing (as shipped) or at
// the run speed (the third dash ring taken out).
struct WallCase {
  const char* name;
  bool dashing;
  std::string from, to;
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }
class WallClimb : public ::testing::TestWithParam<WallCase> {};

TEST_P(WallClimb, EndsOnTheLedgeInOneClimb) {
  HostCore host(gameTypes(), shippedAssets());
  auto loaded = host.loadSceneText(stageText(GetParam().from, GetParam().to), "Proposal3.json");
  ASSERT_TRUE(loaded) << loaded.message();
  Autopilot pilot(host.engine());
  pilot.attach(host);
  const SceneObject& player = objectIn(host.engine(), "player");
  const auto& script = *player.getComponent<PlayerScript>();
  const SceneObject& camera = objectIn(host.engine(), "mainCamera");
  int climbs = 0;
  bool wasClimbing = false, dashingAtTheWall = false;
  std::int64_t climbEnded = -1;
  float highest = -1.0e9f;  // the capsule's lowest point, from the last climbing frame on
  // As each frame ends (the pose drawn): how far the capsule is in the wall, the largest step back
  // along the course, and the camera's largest change of step from one frame to the next, from
  // a second before the wall to a second after the climb.
  float inTheWall = -1.0e9f, stepBack = 0.0f, cameraJolt = 0.0f;
  Vec3 last = player.position(), cameraLast = camera.position(), cameraStep{0.0f};
  for (std::int64_t frame = 1; frame <= kMostFrames && !pilot.finished(); ++frame) {
    host.runFrame();
    const Vec3 at = player.position();
    // The wall's face is at z = 440 and its top at y = -1; the capsule's radius is 0.5, its
    // lowest point 1 under its object.
    const bool nearTheWall = at.z > 425.0f && (climbEnded < 0 || frame - climbEnded <= 60);
    // The camera's step is taken every frame, so that the first frame near the wall is compared
    // with the step before it.
    const Vec3 step = camera.position() - cameraLast;
    const float jolt = glm::length(step - cameraStep);
    cameraStep = step;
    if (nearTheWall) {
      if (at.y - 1.0f < -1.05f) inTheWall = std::max(inTheWall, at.z + 0.5f - 440.0f);
      stepBack = std::max(stepBack, last.z - at.z);
      cameraJolt = std::max(cameraJolt, jolt);
    }
    last = at;
    cameraLast = camera.position();
    if (script.climOn && !wasClimbing) {
      ++climbs;
      dashingAtTheWall = script.dashOn;
    }
    if (script.climOn) climbEnded = frame;
    wasClimbing = script.climOn;
    if (climbEnded > 0 && frame - climbEnded < 30) highest = std::max(highest, player.position().y - 1.0f);
    if (climbEnded > 0 && frame - climbEnded == 60) {
      // On the ledge (the ground piece whose top is at y = 0), past the wall's face.
      EXPECT_NEAR(player.position().y, 1.0f, 0.01f);
      EXPECT_GT(player.position().z, 440.5f);
    }
  }
  EXPECT_EQ(pilot.outcome(), Autopilot::Outcome::GoalReached);
  EXPECT_EQ(climbs, 1);
  EXPECT_EQ(dashingAtTheWall, GetParam().dashing);
  // The climb lifts the capsule clear of the ledge's edge, and by no more than 0.1.
  EXPECT_GE(highest, 0.0f);
  EXPECT_LE(highest, 0.1f);
  // It reads as a climb: never drawn inside the wall, never thrown back, the camera with it.
  EXPECT_LE(inTheWall, 0.05f);
  EXPECT_LE(stepBack, 0.05f);
  // The camera, carried by the character, changes its step by no more than the character's
  // stopping at the face does: its advance, 1.6 dashing and 0.8 running (a throw back added to it).
  EXPECT_LE(cameraJolt, (GetParam().dashing ? 1.6f : 0.8f) + 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Stage, WallClimb,
    ::testing::Values(WallCase{"Dashing", true, "", ""},
                      WallCase{"Running", false, R"("id": "dashRing3", "template": "DashRing",)", R"("id": "dashRing3",)"}),
    CaseName());

// The recorded goal run: from the start control to the goal the character is at least 150 pixels
// tall on a 540 x 960 screen, and the camera's speed changes by at most 20% from one frame to the
// next around its attachment to the character.
TEST(StageFeel, OpeningCameraKeepsTheCharacterLargeAndAttachesSmoothly) {
  HostCore host(gameTypes(), shippedAssets());
  ASSERT_NO_FATAL_FAILURE(startGoalRun(host));
  Engine& engine = host.engine();
  const SceneObject& player = objectIn(engine, "player");
  const auto& script = *player.getComponent<PlayerScript>();
  const GameManager& stage = componentIn<GameManager>(engine, "stage");
  const SceneObject& cameraObject = objectIn(engine, "mainCamera");
  const Camera& camera = *cameraObject.getComponent<Camera>();

  float smallest = 1.0e9f;
  std::vector<float> speeds;
  std::size_t attachedAt = 0;
  Vec3 last = cameraObject.position();
  for (std::int64_t frame = 1; frame <= kMostFrames && !stage.stageCear; ++frame) {
    host.runFrame();
    if (script.start && !stage.stageCear) {
      const Vec3 top = camera.worldToScreenPoint(player.position() + Vec3(0, 1, 0), 540, 960);
      const Vec3 bottom = camera.worldToScreenPoint(player.position() - Vec3(0, 1, 0), 540, 960);
      smallest = std::min(smallest, std::fabs(top.y - bottom.y));
      if (attachedAt == 0 && cameraObject.parent() == &player) attachedAt = speeds.size();
      speeds.push_back(length(cameraObject.position() - last));
    }
    last = cameraObject.position();
  }
  ASSERT_TRUE(stage.stageCear);
  EXPECT_GE(smallest, 150.0f);
  ASSERT_GT(attachedAt, 2u) << "the camera attaches during the run";
  for (std::size_t i = attachedAt - 2; i <= attachedAt + 3 && i < speeds.size(); ++i)
    EXPECT_LE(std::fabs(speeds[i] - speeds[i - 1]), 0.2f * speeds[i - 1]) << "frame " << i << " of the run";
}

// The recorded goal run, as each frame ends (the pose that is drawn and traced): wherever there is
// ground under the character within a step, its capsule's lowest point is at most 5 cm under that
// ground's surface, on the ramp up to the slope's top included, where the frame's advance by code
// used to sink it into the rising ground until the next physics step.
TEST(StageFeel, TheDrawnCharacterStandsOnTheGround) {
  HostCore host(gameTypes(), shippedAssets());
  ASSERT_NO_FATAL_FAILURE(startGoalRun(host));
  Engine& engine = host.engine();
  const SceneObject& player = objectIn(engine, "player");
  const auto& script = *player.getComponent<PlayerScript>();
  const auto& capsule = *player.getComponent<CapsuleCollider>();
  const GameManager& stage = componentIn<GameManager>(engine, "stage");
  float deepest = -1.0e9f;
  std::int64_t deepestAt = 0, onGround = 0;
  for (std::int64_t frame = 1; frame <= kMostFrames && !stage.stageCear; ++frame) {
    host.runFrame();
    const Vec3 centre = player.position() + capsule.center;
    const float lowest = centre.y - 0.5f * capsule.height;
    RaycastHit hit;
    // From above the capsule's top, so that ground it has sunk into is found too.
    if (!raycast(engine, centre + Vec3(0, capsule.height, 0), Vec3(0, -1, 0), 2.0f * capsule.height, script.groundLayer, hit))
      continue;
    const float depth = hit.point.y - lowest;
    if (depth < -0.5f) continue;  // in the air
    ++onGround;
    if (depth > deepest) deepest = depth, deepestAt = frame;
  }
  EXPECT_TRUE(stage.stageCear);
  EXPECT_GT(onGround, 300);
  EXPECT_LE(deepest, 0.05f) << "at frame " << deepestAt;
}

}  // namespace
}  // namespace runner::test
