// ZoneWallView: the damage zone's wall kept inside the camera's view, low while the zone is far
// behind, rising as it closes in, at the zone's own front once that is in sight.
#include <gtest/gtest.h>

#include "app/game_types.hpp"
#include "hud/zone_wall_view.hpp"
#include "player/player_script.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"
#include "engine/ui.hpp"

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

// With `hideBeyond` the far zone draws nothing, and the edge warning shows as the zone's front
// closes on the character (here at z 0, as the camera): 0.6 at the character at the top of a
// pulse, pulsing 1.5 times a second on a triangle wave (frame 1 is 1/60 s in: 0.65 + 0.35 × 0.05).
constexpr const char* kWarnedScene = R"({ "objects": [
  { "id": "flags", "active": false, "components": [ { "type": "PlayerScript" } ] },
  { "id": "camera" },
  { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "id": "edges", "components": [ { "type": "RectTransform" } ], "children": [
      { "id": "edge", "components": [ { "type": "RectTransform" }, { "type": "Image", "color": [1, 0, 0, 0] } ] } ] } ] },
  { "id": "zone", "position": [2, 1, -100],
    "components": [ { "type": "ZoneWallView", "wall": "wall", "viewCamera": "camera", "playerScript": "flags",
                      "lowHeight": 0, "hideBeyond": 12, "warning": "edges" } ],
    "children": [ { "id": "wall", "active": false } ] } ] })";

struct WarnCase {
  const char* name;
  float zoneZ;      // the zone's front is 10 ahead of it
  bool wallShown;
  float closeness;  // of the zone's front to the character: 1 − its distance behind / 20
};

class ZoneWarningCases : public ZoneWallViewTest, public ::testing::WithParamInterface<WarnCase> {};

TEST_P(ZoneWarningCases, HidesTheFarWallAndWarnsAsTheZoneCloses) {
  const WarnCase& c = GetParam();
  auto& host = fx.load(kWarnedScene);
  fx.component<PlayerScript>("flags").start = true;
  fx.object("zone").setPosition(Vec3(2, 1, c.zoneZ));
  host.runFrame();
  EXPECT_EQ(fx.object("wall").activeSelf(), c.wallShown);
  const Color edge = fx.component<Image>("edge").color();
  EXPECT_NEAR(edge.a, 0.6f * c.closeness * (0.65f + 0.35f * 0.05f), 1e-5f);
  EXPECT_EQ((Color{edge.r, edge.g, edge.b, 0}), (Color{1, 0, 0, 0})) << "only the alpha changes";
}

INSTANTIATE_TEST_SUITE_P(
    Distances, ZoneWarningCases,
    ::testing::Values(WarnCase{"FarBehind", -100.0f, false, 0.0f},
                      WarnCase{"TwelveUnitsBehindTheView", -17.5f, false, 0.625f},
                      WarnCase{"RisingSixUnitsBehindTheView", -11.5f, true, 0.925f},
                      WarnCase{"AtTheCharacter", -10.0f, true, 1.0f}),
    CaseName());

// When the stage hides the zone, its warning goes with it.
TEST_F(ZoneWallViewTest, TheWarningClearsWhenTheZoneIsHidden) {
  auto& host = fx.load(kWarnedScene);
  fx.component<PlayerScript>("flags").start = true;
  fx.object("zone").setPosition(Vec3(2, 1, -10));
  host.runFrame();
  ASSERT_GT(fx.component<Image>("edge").color().a, 0.3f);
  fx.object("zone").setActive(false);
  host.runFrame();
  EXPECT_EQ(fx.component<Image>("edge").color().a, 0.0f);
}

}  // namespace
}  // namespace runner::test
