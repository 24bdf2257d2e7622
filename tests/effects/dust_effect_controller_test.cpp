// DustEffectController: dust before, during and after the run, driven by the player's and the
// stage manager's flags.
#include <gtest/gtest.h>

#include "app/game_types.hpp"
#include "engine/particles.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// The player's and the stage manager's behaviours sit on hidden objects: they only carry the
// flags the controller reads, which the tests set between frames. The dust has a child system.
constexpr const char* kScene = R"({ "objects": [
  { "id": "player", "active": false, "components": [ { "type": "PlayerScript" } ] },
  { "id": "stage", "active": false, "components": [ { "type": "GameManager" } ] },
  { "id": "dust", "components": [
      { "type": "ParticleSystem", "playOnAwake": true, "rateOverTime": 20 },
      { "type": "DustEffectController", "playerScript": "player", "gameManager": "stage", "dustEffect": "dust" } ],
    "children": [ { "id": "puffs", "components": [ { "type": "ParticleSystem", "playOnAwake": false } ] } ] } ] })";

class DustEffectTest : public ::testing::Test {
 protected:
  DustEffectTest() : fx(SceneFixture::withoutPhysics()) { registerAllTypes(fx.types); }
  HostCore& load(bool groundedAtStart) {
    auto& host = fx.load(kScene);
    player().isGround = groundedAtStart;
    host.runFrame();  // the start step
    return host;
  }
  PlayerScript& player() { return fx.component<PlayerScript>("player"); }
  GameManager& stage() { return fx.component<GameManager>("stage"); }
  bool playing() { return fx.component<ParticleSystem>("dust").isPlaying(); }
  bool childPlaying() { return fx.component<ParticleSystem>("puffs").isPlaying(); }
  // Sets the player's flags, then runs one frame.
  void step(bool start, bool grounded) {
    player().start = start;
    player().isGround = grounded;
    fx.host().runFrame();
  }
  SceneFixture fx;
};

TEST_F(DustEffectTest, BeforeTheRunTheDustIsStoppedWheneverItIsFoundPlaying) {
  load(true);
  EXPECT_FALSE(playing());  // the start step stopped what played on awake
  fx.component<ParticleSystem>("dust").play();
  step(false, true);
  EXPECT_FALSE(playing());
  EXPECT_FALSE(childPlaying());
}

TEST_F(DustEffectTest, AirborneAtStartThenGroundedRunPlaysInTheRunsFirstFrame) {
  load(false);
  step(false, true);  // landed before the run: not recorded
  EXPECT_FALSE(playing());
  step(true, true);
  EXPECT_TRUE(playing());
  EXPECT_TRUE(childPlaying());
}

TEST_F(DustEffectTest, GroundedAtStartSeesNoChangeUntilTheNextLanding) {
  load(true);
  step(false, false);  // whatever happens before the run is not recorded
  step(false, true);
  step(true, true);
  EXPECT_FALSE(playing());
  step(true, false);
  EXPECT_FALSE(playing());
  step(true, true);
  EXPECT_TRUE(playing());
}

TEST_F(DustEffectTest, InTheRunLeavingTheGroundStopsAndLandingPlays) {
  load(false);
  const bool grounded[] = {true, true, false, false, true, false};
  for (bool g : grounded) {
    step(true, g);
    EXPECT_EQ(playing(), g);
    EXPECT_EQ(childPlaying(), g);
  }
}

struct EndCase {
  const char* name;
  bool cleared, lost;
};

class EndTable : public DustEffectTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTable, AfterTheRunEndsTheDustStopsAtOnceAndNeverPlaysAgain) {
  load(false);
  step(true, true);
  ASSERT_TRUE(playing());
  stage().stageCear = GetParam().cleared;
  stage().gameOver = GetParam().lost;
  const bool grounded[] = {true, false, true, false, true};
  for (bool g : grounded) {
    step(true, g);
    EXPECT_FALSE(playing());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndTable,
                         ::testing::Values(EndCase{"Cleared", true, false}, EndCase{"Lost", false, true}),
                         CaseName());

TEST_F(DustEffectTest, BeforeTheRunTheStartStepDoesNotReadTheStageManager) {
  auto& host = fx.load(R"({ "objects": [
    { "id": "player", "active": false, "components": [ { "type": "PlayerScript" } ] },
    { "id": "dust", "components": [ { "type": "ParticleSystem" },
      { "type": "DustEffectController", "playerScript": "player", "dustEffect": "dust" } ] } ] })");
  host.runFrame();
  // The start step ran through and stopped the dust; the frame step reads stageCear first.
  EXPECT_FALSE(playing());
  EXPECT_EQ(host.logLines().count("reference \"gameManager\" is missing"), 1);
}

}  // namespace
}  // namespace runner::test
