// DamegeZoneScript: still before the run, then creeping along +z at the character's height.
#include <gtest/gtest.h>

#include "app/game_types.hpp"
#include "hazards/damege_zone_script.hpp"
#include "player/player_script.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// The PlayerScript sits on a hidden object: it only carries the `start` flag the zone reads, and
// gets no calls of its own. The "player" object is a plain object the test moves by hand.
constexpr const char* kScene = R"({ "objects": [
  { "id": "flags", "active": false, "components": [ { "type": "PlayerScript" } ] },
  { "id": "player", "position": [0, 1, 10] },
  { "id": "zone", "position": [3, 0, -5],
    "components": [ { "type": "DamegeZoneScript", "player": "player", "playerScript": "flags" } ] } ] })";

class DamegeZoneScriptTest : public ::testing::Test {
 protected:
  DamegeZoneScriptTest() : fx(options()) { registerAllTypes(fx.types); }
  static HostOptions options() {
    HostOptions o = SceneFixture::withoutPhysics();
    o.frameTime = 0.25f;  // 0.5 × 0.25 = 0.125 per frame, exact in binary
    return o;
  }
  SceneFixture fx;
};

TEST_F(DamegeZoneScriptTest, StandsStillBeforeTheRunWhateverTheCharacterDoes) {
  auto& host = fx.load(kScene);
  for (int i = 0; i < 4; ++i) {
    fx.object("player").setPosition(Vec3(1, 2.0f + static_cast<float>(i), 20));
    host.runFrame();
  }
  EXPECT_EQ(fx.object("zone").position(), Vec3(3, 0, -5));
}

TEST_F(DamegeZoneScriptTest, CreepsAtMoveSpeedWithTheCharactersHeightOnceTheRunIsOn) {
  auto& host = fx.load(kScene);
  host.runFrame();
  fx.component<PlayerScript>("flags").start = true;
  const float heights[] = {1.0f, 4.0f, -2.0f, 0.5f};
  float z = -5.0f;
  for (float y : heights) {
    fx.object("player").setPosition(Vec3(7, y, 30));
    host.runFrame();
    z += 0.125f;
    EXPECT_EQ(fx.object("zone").position(), Vec3(3, y, z)) << "height " << y;
  }
}

TEST_F(DamegeZoneScriptTest, StaysWhereItIsOnceTheCharacterIsGone) {
  auto& host = fx.load(kScene);
  fx.component<PlayerScript>("flags").start = true;
  host.runFrame();
  const Vec3 before = fx.object("zone").position();
  fx.engine().destroy(&fx.object("player"));
  host.run(3);  // the first of these sweeps the character; the zone then never moves
  const Vec3 after = fx.object("zone").position();
  EXPECT_EQ(after, Vec3(before.x, before.y, before.z + 0.125f));
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace runner::test
