// Offscreen rendering of headless runs: what the renderer draws for a scene's state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "engine/object.hpp"
#include "engine/rendering.hpp"
#include "host/core/host.hpp"
#include "host/window/offscreen.hpp"
#include "offscreen_fixture.hpp"
#include "support/case_name.hpp"

// Mesa keeps per-process allocations in its GL driver (shader compiler caches, the loaded
// driver's tables) that it never frees; they are not ours to leak.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libglapi\n";
}

namespace runner {
namespace {

bool within(int value, float a, float b) {
  return value >= int(std::min(a, b) * 255) - 2 && value <= int(std::max(a, b) * 255 + 1.0f) + 2;
}
/// A sky pixel: the sky fades from its overhead colour to the horizon's, channel by channel.
bool isSky(testing::Rgb p, const Engine& engine) {
  const Color top = skyColor(engine), horizon = horizonColor(engine);
  return within(p.r, top.r, horizon.r) && within(p.g, top.g, horizon.g) && within(p.b, top.b, horizon.b);
}

/// One shape at the origin, seen by the default view; `extra` adds fields to its Renderer.
std::string oneShape(const std::string& mesh, const std::string& extra = "") {
  return R"({ "scene": "Shape", "objects": [ { "id": "shape", "components": [
    { "type": "Renderer", "mesh": ")" + mesh + R"(", "size": [4, 4, 4])" + extra + R"( } ] } ] })";
}

class ShotTest : public testing::OffscreenShot {
 protected:
  /// Runs `frames` frames at 1/60 s and draws the last one.
  void render(int frames) {
    host_->run(frames);
    draw();
  }
  /// How many of a grid of pixels over the middle of the image are not the sky.
  double drawnFraction() const {
    int drawn = 0, all = 0;
    for (int y = kHeight / 2 - 40; y <= kHeight / 2 + 40; y += 4)
      for (int x = kWidth / 2 - 40; x <= kWidth / 2 + 40; x += 4, ++all) drawn += isSky(at(x, y), host_->engine()) ? 0 : 1;
    return static_cast<double>(drawn) / all;
  }
};

TEST_F(ShotTest, DemoShowsTheSkyAboveAndTheGroundBelow) {
  load("Demo");
  render(60);
  for (int x : {0, kWidth / 2, kWidth - 1}) EXPECT_TRUE(isSky(at(x, 0), host_->engine())) << "top row, x " << x;
  int x = 0, y = 0;
  project(Vec3(2, 0, 2), x, y);  // on the ground's top face, away from the crate
  ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << ", " << y;
  EXPECT_FALSE(isSky(at(x, y), host_->engine())) << "ground at " << x << ", " << y;
}

struct ShapeCase {
  const char* mesh;
  double minDrawn;  // a ring is hollow: only its band crosses the middle
};

class ShapeShotTest : public ShotTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeShotTest, EveryMeshCoversTheMiddleOfTheView) {
  load(oneShape(GetParam().mesh));
  render(1);
  EXPECT_GE(drawnFraction(), GetParam().minDrawn) << GetParam().mesh;
}

INSTANTIATE_TEST_SUITE_P(Meshes, ShapeShotTest,
                         ::testing::Values(ShapeCase{"Box", 0.9}, ShapeCase{"Sphere", 0.9},
                                           ShapeCase{"Capsule", 0.9}, ShapeCase{"Cylinder", 0.9},
                                           ShapeCase{"Ring", 0.05}, ShapeCase{"Plane", 0.9}),
                         [](const ::testing::TestParamInfo<ShapeCase>& c) { return std::string(c.param.mesh); });

struct DissolveCase {
  float cutoff;
  double minDrawn, maxDrawn;
};

class DissolveShotTest : public ShotTest, public ::testing::WithParamInterface<DissolveCase> {};

// The dissolve shader keeps the fragments whose noise is at or above _Cutoff (noise is in [0, 1)).
TEST_P(DissolveShotTest, CutoffDecidesHowMuchOfTheShapeIsLeft) {
  load(oneShape("Plane", R"(, "material": "materials/ground.json")"));
  SceneObject* shape = host_->engine().findObject("shape");
  ASSERT_NE(shape, nullptr);
  shape->getComponent<Renderer>()->material().setFloat(PropertyId::of("_Cutoff"), GetParam().cutoff);
  render(1);
  EXPECT_GE(drawnFraction(), GetParam().minDrawn);
  EXPECT_LE(drawnFraction(), GetParam().maxDrawn);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, DissolveShotTest,
                         ::testing::Values(DissolveCase{0.0f, 1.0, 1.0}, DissolveCase{0.5f, 0.2, 0.8},
                                           DissolveCase{1.01f, 0.0, 0.0}),
                         [](const ::testing::TestParamInfo<DissolveCase>& c) {
                           return "Cutoff" + test::numberName(c.param.cutoff);
                         });

}  // namespace
}  // namespace runner
