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

// A gradient from warm through pale to blue, fading out, over a 2 s cycle at the game's 60 frames
// a second, against game time: the sample point is the time since the effect began, wrapped at
// each cycle (a sawtooth: the second cycle starts warm again), also a minute in.
TEST(AutoFadeEffectAtTheGamesRate, FollowsTheGradientAgainstGameTime) {
  SceneFixture fx(SceneFixture::withoutPhysics());
  registerEffectTypes(fx.types);
  auto& host = fx.load(R"({ "objects": [ { "id": "glow", "components": [
    { "type": "Renderer", "material": "materials/effects.json" },
    { "type": "AutoFadeEffect", "cycleDuration": 2,
      "colorGradient": { "colorKeys": [[0, 1, 0.9, 0.3], [0.5, 1, 0.4, 0.6], [1, 0, 0, 1]],
                         "alphaKeys": [[0, 1], [1, 0]] } } ] } ] })");
  const struct {
    int frame;     // at 1/60 s: the game time in sixtieths of a second
    Color colour;  // the gradient at (time mod 2) / 2
  } kTable[] = {
      {1, {1, 0.9f - 0.5f / 60, 0.3f + 0.3f / 60, 1 - 1.0f / 120}},  // 1/60 s: just past the start
      {30, {1, 0.65f, 0.45f, 0.75f}},                                 // 0.5 s: a quarter
      {60, {1, 0.4f, 0.6f, 0.5f}},                                    // 1 s: half, the palest
      {90, {0.5f, 0.2f, 0.8f, 0.25f}},                                // 1.5 s: three quarters
      {135, {1, 0.775f, 0.375f, 0.875f}},                             // 2.25 s: an eighth into the second cycle
      {3630, {1, 0.65f, 0.45f, 0.75f}},                               // 60.5 s: a quarter, 30 cycles on
  };
  int at = 0;
  for (const auto& row : kTable) {
    host.run(row.frame - at);
    at = row.frame;
    const Color c = fx.component<Renderer>("glow").drawnMaterial()->color;
    // The timer is a running sum of frame times: a minute of them is off by well under 1e-3 s.
    EXPECT_NEAR(c.r, row.colour.r, 1e-3f) << "frame " << row.frame;
    EXPECT_NEAR(c.g, row.colour.g, 1e-3f) << "frame " << row.frame;
    EXPECT_NEAR(c.b, row.colour.b, 1e-3f) << "frame " << row.frame;
    EXPECT_NEAR(c.a, row.colour.a, 1e-3f) << "frame " << row.frame;
  }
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
