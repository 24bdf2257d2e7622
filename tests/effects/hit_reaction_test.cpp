// HitReaction: the stagger written to the character's material follows the slow-down after a
// hit: up within riseTime, held while it lasts, down within fallTime; none once the character
// is down.
#include <gtest/gtest.h>

#include "app/game_types.hpp"
#include "engine/assets.hpp"
#include "engine/rendering.hpp"
#include "player/player_script.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// The PlayerScript only carries the flags (on a hidden object, it gets no calls). Frames of
// 1/50 s: riseTime 0.08 is 4 frames, fallTime 0.2 is 10.
constexpr const char* kScene = R"({ "objects": [
  { "id": "flags", "active": false, "components": [ { "type": "PlayerScript" } ] },
  { "id": "character", "components": [
    { "type": "Renderer", "mesh": "Capsule", "material": "materials/character.json" },
    { "type": "HitReaction", "playerScript": "flags", "body": "character", "riseTime": 0.08, "fallTime": 0.2 } ] } ] })";

class HitReactionTest : public ::testing::Test {
 protected:
  HitReactionTest() : fx(options()) { registerAllTypes(fx.types); }
  static HostOptions options() {
    HostOptions o = SceneFixture::withoutPhysics();
    o.frameTime = 1.0f / 50.0f;
    return o;
  }
  float stumble() {
    const Material* m = fx.component<Renderer>("character").drawnMaterial();
    return m != nullptr ? m->getFloat(PropertyId::of("_Stumble")) : 0.0f;
  }
  SceneFixture fx;
};

TEST_F(HitReactionTest, StaggersForTheSlowDownAndStandsAgainAfter) {
  auto& host = fx.load(kScene);
  host.run(3);
  EXPECT_EQ(stumble(), 0.0f) << "no stagger before a hit";
  EXPECT_EQ(fx.component<Renderer>("character").drawnMaterial(), fx.component<Renderer>("character").sharedMaterial())
      << "nor a material of its own";
  auto& flags = fx.component<PlayerScript>("flags");
  flags.leaningBack = true;
  const float rising[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f};
  for (float expected : rising) {
    host.runFrame();
    EXPECT_NEAR(stumble(), expected, 1e-5f);
  }
  flags.leaningBack = false;
  host.run(5);
  EXPECT_NEAR(stumble(), 0.5f, 1e-5f);
  host.run(5);
  EXPECT_NEAR(stumble(), 0.0f, 1e-5f);
}

TEST_F(HitReactionTest, ACharacterThatIsDownDoesNotStagger) {
  auto& host = fx.load(kScene);
  auto& flags = fx.component<PlayerScript>("flags");
  flags.leaningBack = true;
  flags.MissCollision = true;
  host.run(10);
  EXPECT_EQ(stumble(), 0.0f);
}

}  // namespace
}  // namespace runner::test
