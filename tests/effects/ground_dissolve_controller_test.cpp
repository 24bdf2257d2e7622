// GroundDissolveController: the "_Cutoff" of each piece's own material from its distance ahead of
// the player.
#include <gtest/gtest.h>

#include <string>

#include "effects/register.hpp"
#include "engine/rendering.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

const PropertyId kCutoff = PropertyId::of("_Cutoff");

class GroundDissolveTest : public ::testing::Test {
 protected:
  GroundDissolveTest() : fx(SceneFixture::withoutPhysics()) { registerEffectTypes(fx.types); }
  // A piece on the shared ground material; `fields` tunes its controller.
  static std::string piece(const std::string& id, float z, const std::string& fields = "") {
    return R"({ "id": ")" + id + R"(", "position": [2, -1, )" + std::to_string(z) + R"(], "components": [
      { "type": "Renderer", "material": "materials/ground.json" },
      { "type": "GroundDissolveController", "player": "player" )" + fields + R"( } ] })";
  }
  float cutoff(const std::string& id) {
    const Material* m = fx.component<Renderer>(id).drawnMaterial();
    EXPECT_TRUE(m != nullptr && m->hasFloat(kCutoff)) << id;
    return m ? m->getFloat(kCutoff) : -1.0f;
  }
  SceneFixture fx;
};

struct CutoffCase {
  float disappearDistance, fadeRange, ahead, cutoff;
};

class CutoffTable : public GroundDissolveTest, public ::testing::WithParamInterface<CutoffCase> {};

TEST_P(CutoffTable, CutoffIsTheClampedRampOfTheDistanceAhead) {
  const CutoffCase c = GetParam();
  const std::string fields = R"(, "disappearDistance": )" + std::to_string(c.disappearDistance) +
                             R"(, "fadeRange": )" + std::to_string(c.fadeRange);
  auto& host = fx.load(R"({ "objects": [ { "id": "player", "position": [-3, 4, 100] }, )" +
                       piece("piece", 100 + c.ahead, fields) + "] }");
  host.runFrame();
  EXPECT_FLOAT_EQ(cutoff("piece"), c.cutoff);
}

std::string cutoffCaseName(const ::testing::TestParamInfo<CutoffCase>& c) {
  return "Distance" + numberName(c.param.disappearDistance) + "Ahead" + numberName(c.param.ahead);
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, CutoffTable,
    ::testing::Values(CutoffCase{10, 5, 12.5f, 0.5f}, CutoffCase{10, 5, 10, 0}, CutoffCase{10, 5, 4, 0},
                      CutoffCase{10, 5, -6, 0},  // behind the player
                      CutoffCase{10, 5, 15, 1}, CutoffCase{10, 5, 60, 1}),
    cutoffCaseName);
INSTANTIATE_TEST_SUITE_P(
    EmptyRamp, CutoffTable,
    ::testing::Values(CutoffCase{10, 0, -5, 0}, CutoffCase{10, 0, 10, 0}, CutoffCase{10, 0, 50, 0},
                      // Too short to change 1000 in single precision: still an empty ramp.
                      CutoffCase{1000, 1e-5f, 2000, 0}),
    cutoffCaseName);
INSTANTIATE_TEST_SUITE_P(
    ReversedRamp, CutoffTable,
    ::testing::Values(CutoffCase{10, -5, -8, 1}, CutoffCase{10, -5, 5, 1}, CutoffCase{10, -5, 7.5f, 0.5f},
                      CutoffCase{10, -5, 10, 0}, CutoffCase{10, -5, 30, 0}),
    cutoffCaseName);

TEST_F(GroundDissolveTest, PiecesSharingAMaterialFadeOnTheirOwnAsThePlayerAdvances) {
  auto& host = fx.load(R"({ "objects": [ { "id": "player", "position": [0, 0, 0] }, )" +
                       piece("near", 12.5f) + ", " + piece("far", 20) + "] }");
  host.runFrame();
  EXPECT_FLOAT_EQ(cutoff("near"), 0.5f);
  EXPECT_FLOAT_EQ(cutoff("far"), 1.0f);
  fx.object("player").setPosition(Vec3(0, 0, 7.5f));
  host.runFrame();
  EXPECT_FLOAT_EQ(cutoff("near"), 0.0f);
  EXPECT_FLOAT_EQ(cutoff("far"), 0.5f);
  // The scene's material itself is never written.
  EXPECT_FLOAT_EQ(fx.component<Renderer>("near").sharedMaterial()->getFloat(kCutoff), 0.0f);
  EXPECT_NE(fx.component<Renderer>("near").drawnMaterial(), fx.component<Renderer>("far").drawnMaterial());
}

TEST_F(GroundDissolveTest, APieceWithoutARendererLogsEveryFrame) {
  auto& host = fx.load(R"({ "objects": [ { "id": "player" },
    { "id": "bare", "components": [ { "type": "GroundDissolveController", "player": "player" } ] } ] })");
  host.run(3);
  // Once in the start step, then in every frame step.
  EXPECT_EQ(host.logLines().count("GroundDissolveController on \"bare\": reference \"material\""), 4);
}

}  // namespace
}  // namespace runner::test
