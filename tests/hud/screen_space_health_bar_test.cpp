// ScreenSpaceHealthBar: the element follows the main camera's projection of its target.
#include <gtest/gtest.h>

#include <string>

#include "engine/rendering.hpp"
#include "hud/register.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Camera at the origin looking along +z with a 90° field of view (focal length 1) on the host's
// 540 × 960 screen: a point (x, y, z) lands at (270 + 270·x / (0.5625·z), 480 + 480·y / z).
std::string barScene(const std::string& barFields, bool camera = true) {
  return std::string(R"({ "objects": [ )") +
         (camera ? R"({ "id": "camera", "components": [ { "type": "Camera", "fieldOfView": 90, "isMain": true } ] },)"
                 : "") +
         R"(
    { "id": "target", "position": [0.5, 0, 5] },
    { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "bar", "components": [ { "type": "RectTransform", "sizeDelta": [80, 10] },
                                     { "type": "ScreenSpaceHealthBar", "target": "target" )" +
         barFields + R"( } ] } ] } ] })";
}

class ScreenSpaceHealthBarTest : public ::testing::Test {
 protected:
  ScreenSpaceHealthBarTest() : fx(SceneFixture::withoutPhysics()) { registerHudTypes(fx.types); }
  void expectNear(Vec3 actual, Vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
  }
  SceneFixture fx;
};

struct PlacementCase {
  const char* name;
  const char* barFields;
  Vec3 target;
  Vec3 screen;
};

class PlacementTable : public ScreenSpaceHealthBarTest,
                       public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTable, ElementSitsAtTheProjectionOfTargetPlusOffset) {
  const PlacementCase c = GetParam();
  auto& host = fx.load(barScene(c.barFields));
  fx.object("target").setPosition(c.target);
  host.runFrame();
  expectNear(fx.object("bar").position(), c.screen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTable,
    ::testing::Values(
        // Default offset: 2 units above the target.
        PlacementCase{"DefaultOffset", "", {0.5f, 0, 5}, {318, 672, 5}},
        PlacementCase{"ZeroOffset", R"(, "offset": [0, 0, 0])", {0.5f, 0, 5}, {318, 480, 5}},
        PlacementCase{"SidewaysOffset", R"(, "offset": [-1, 0, 5])", {0.5f, 0, 5}, {246, 480, 10}},
        // Behind the camera the projection is mirrored, and the element still goes there.
        PlacementCase{"BehindTheCamera", "", {0, 0, -5}, {270, 288, -5}}),
    CaseName());

TEST_F(ScreenSpaceHealthBarTest, FollowsTheTargetAndStaysPutOnceItIsDestroyed) {
  auto& host = fx.load(barScene(""));
  host.runFrame();
  expectNear(fx.object("bar").position(), {318, 672, 5});
  fx.object("target").setPosition(Vec3(0, -2, 4));
  host.runFrame();
  expectNear(fx.object("bar").position(), {270, 480, 4});

  fx.engine().destroy(&fx.object("target"));
  host.runFrame();  // still there during this frame's step: the last placement
  fx.object("bar").setPosition(Vec3(12, 34, 0));
  host.run(3);
  EXPECT_EQ(fx.object("bar").position(), Vec3(12, 34, 0));
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 0);
}

TEST_F(ScreenSpaceHealthBarTest, WithoutAMainCameraEachFrameEndsWithAnError) {
  auto& host = fx.load(barScene("", false));
  const Vec3 before = fx.object("bar").position();
  host.run(3);
  EXPECT_EQ(fx.object("bar").position(), before);
  EXPECT_EQ(host.logLines().count(LogLevel::Error), 3);
  EXPECT_EQ(host.logLines().count("ScreenSpaceHealthBar"), 3);
}

}  // namespace
}  // namespace runner::test
