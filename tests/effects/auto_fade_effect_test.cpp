// AutoFadeEffect: a sawtooth through the gradient, on the renderer's own material.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/register.hpp"
#include "engine/rendering.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Red follows the sample point, alpha falls against it: the colour shows where it was sampled.
std::string fadeScene(float cycleDuration) {
  return R"({ "objects": [ { "id": "glow", "components": [
    { "type": "Renderer", "material": "materials/effects.json" },
    { "type": "AutoFadeEffect", "cycleDuration": )" + std::to_string(cycleDuration) + R"(,
      "colorGradient": { "colorKeys": [[0, 0, 0.5, 0], [1, 1, 0.5, 0]], "alphaKeys": [[0, 1], [1, 0]] } } ] } ] })";
}

class AutoFadeEffectTest : public ::testing::Test {
 protected:
  AutoFadeEffectTest() : fx(options()) { registerEffectTypes(fx.types); }
  static HostOptions options() {
    HostOptions o = SceneFixture::withoutPhysics();
    o.frameTime = 0.25f;
    return o;
  }
  Color colour() { return fx.component<Renderer>("glow").drawnMaterial()->color; }
  SceneFixture fx;
};

TEST_F(AutoFadeEffectTest, SamplesASawtoothThatIsZeroAtEachWholeCycle) {
  auto& host = fx.load(fadeScene(1));
  const Color shared = fx.component<Renderer>("glow").sharedMaterial()->color;
  const std::vector<float> samples = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f};
  for (float u : samples) {
    host.runFrame();
    EXPECT_EQ(colour(), (Color{u, 0.5f, 0, 1 - u})) << "sample " << u;
  }
  EXPECT_EQ(fx.component<Renderer>("glow").sharedMaterial()->color, shared);
}

class NonPositiveCycle : public AutoFadeEffectTest, public ::testing::WithParamInterface<float> {};

TEST_P(NonPositiveCycle, HoldsTheGradientsFirstColour) {
  auto& host = fx.load(fadeScene(GetParam()));
  for (int i = 0; i < 5; ++i) {
    host.runFrame();
    const Color c = colour();
    EXPECT_FALSE(std::isnan(c.r) || std::isnan(c.a));
    EXPECT_EQ(c, (Color{0, 0.5f, 0, 1}));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NonPositiveCycle, ::testing::Values(0.0f, -1.0f, -0.3f),
                         [](const ::testing::TestParamInfo<float>& c) { return "Cycle" + numberName(c.param); });

}  // namespace
}  // namespace runner::test
