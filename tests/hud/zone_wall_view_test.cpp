// ZoneWallView: the damage zone's wall kept inside the camera's view, low while the zone is far
// behind, rising as it closes in, at the zone's own front once that is in sight.
#include <gtest/gtest.h>

#include "app/game_types.hpp"
#include "hud/zone_wall_view.hpp"
#include "player/player_script.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// The PlayerScript only carries the `start` flag (on a hidden object, it gets no calls); the test
// places the camera and the zone by hand. Fields at their defaults: front 10 ahead of the zone,
// at least 4.5 ahead of the camera, 1 high rising to 16 over the last 12 units, foot 1 below.
constexpr const char* kScene = R"({ "objects": [
  { "id": "flags", "active": false, "components": [ { "type": "PlayerScript" } ] },
  { "id": "camera" },
  { "id": "zone", "position": [2, 1, -100],
    "components": [ { "type": "ZoneWallView", "wall": "wall", "viewCamera": "camera", "playerScript": "flags" } ],
    "children": [ { "id": "wall", "active": false } ] } ] })";

class ZoneWallViewTest : public ::testing::Test {
 protected:
  ZoneWallViewTest() : fx(SceneFixture::withoutPhysics()) { registerAllTypes(fx.types); }
  SceneFixture fx;
};

TEST_F(ZoneWallViewTest, HiddenBeforeTheRun) {
  auto& host = fx.load(kScene);
  host.run(3);
  EXPECT_FALSE(fx.object("wall").activeSelf());
}

struct WallCase {
  const char* name;
  float cameraZ, zoneZ;
  float wallZ, height;  // the wall's place along z (world) and its height
};

class ZoneWallViewCases : public ZoneWallViewTest, public ::testing::WithParamInterface<WallCase> {};

TEST_P(ZoneWallViewCases, StandsWhereTheCameraSeesItAndRisesAsTheZoneComes) {
  const WallCase& c = GetParam();
  auto& host = fx.load(kScene);
  fx.component<PlayerScript>("flags").start = true;
  fx.object("camera").setPosition(Vec3(0, 4, c.cameraZ));
  fx.object("zone").setPosition(Vec3(2, 1, c.zoneZ));
  host.runFrame();
  const SceneObject& wall = fx.object("wall");
  ASSERT_TRUE(wall.activeSelf());
  EXPECT_FLOAT_EQ(wall.position().z, c.wallZ);
  EXPECT_FLOAT_EQ(wall.localScale().y, c.height);
  EXPECT_FLOAT_EQ(wall.position().y - 0.5f * c.height, 0.0f) << "its foot at the character's feet";
  EXPECT_FLOAT_EQ(wall.position().x, 2.0f);
  EXPECT_EQ(fx.object("zone").position(), Vec3(2, 1, c.zoneZ)) << "the zone itself stays where it is";
}

INSTANTIATE_TEST_SUITE_P(
    Places, ZoneWallViewCases,
    ::testing::Values(WallCase{"FarBehindTheCamera", 0.0f, -100.0f, 4.5f, 1.0f},
                      WallCase{"LowUntilTwelveUnitsAway", 0.0f, -17.5f, 4.5f, 1.0f},
                      WallCase{"HalfRisenSixUnitsAway", 0.0f, -11.5f, 4.5f, 8.5f},
                      WallCase{"AtItsFrontOnceInSight", 0.0f, -5.5f, 4.5f, 16.0f},
                      WallCase{"AheadOfTheViewsEdge", 50.0f, 60.0f, 70.0f, 16.0f}),
    CaseName());

}  // namespace
}  // namespace runner::test
