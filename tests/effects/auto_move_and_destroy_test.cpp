// AutoMoveAndDestroy: travel along the object's own right axis and the end of its lifetime.
#include <gtest/gtest.h>

#include "effects/auto_move_and_destroy.hpp"
#include "effects/register.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

class AutoMoveAndDestroyTest : public ::testing::Test {
 protected:
  // Effect types are registered before a test calls load, because the scene names its component
  // only by a type string.
  AutoMoveAndDestroyTest() : fx(SceneFixture::withoutPhysics()) { registerEffectTypes(fx.types); }
  // The rotation is spliced in as raw JSON, so it must be a whole array such as "[0, 180, 0]". The
  // scale of 4 would show up in the distance: a scaled move would end at x = 1 + 8 = 9, not 3.
  HostCore& load(const std::string& rotation) {
    return fx.load(R"({ "objects": [ { "id": "fx", "position": [1, 2, 3], "rotation": )" + rotation +
                   R"(, "scale": [4, 4, 4], "components": [ { "type": "AutoMoveAndDestroy" } ] } ] })");
  }
  SceneFixture fx;
};

TEST_F(AutoMoveAndDestroyTest, MovesTwoUnitsPerSecondAlongItsRightAxisRegardlessOfScale) {
  auto& host = load("[0, 0, 0]");
  host.run(60);  // one second at 1/60 s
  const Vec3 p = fx.object("fx").position();
  EXPECT_NEAR(p.x, 3.0f, 1e-4f);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
}

TEST_F(AutoMoveAndDestroyTest, HalfATurnAboutYMovesTowardMinusX) {
  auto& host = load("[0, 180, 0]");
  host.run(60);
  const Vec3 p = fx.object("fx").position();
  // The half turn points the right axis at -x, so x = 1 - 2 = -1. The tolerances on y and z absorb
  // rounding in the rotation.
  EXPECT_NEAR(p.x, -1.0f, 1e-4f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 3.0f, 1e-4f);
}

TEST_F(AutoMoveAndDestroyTest, IsGoneThreeSecondsAfterItStarted) {
  auto& host = load("[0, 0, 0]");
  host.run(180);  // started in frame 1 (t = 1/60): due at t = 3 + 1/60
  EXPECT_NE(fx.engine().findObject("fx"), nullptr);
  // Frame 180 is t = 3, one frame short; this is frame 181, at 3 + 1/60.
  host.runFrame();
  EXPECT_EQ(fx.engine().findObject("fx"), nullptr);
}

}  // namespace
}  // namespace runner::test
