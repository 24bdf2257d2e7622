// Culling leaves out only what cannot show: the stage drawn with culling and with every shape
// drawn gives the same picture, pixel for pixel, except where a shape lay wholly past the
// distance where the fog is complete. There the full picture shows the shape in the horizon's
// colour and the culled one what lies behind it (the sky), so such a pixel of the full picture
// lies between the culled one and the horizon's colour, channel by channel (between, for the
// pixels along the shape's edge, which multisampling blends). Nothing else may differ. Each
// picture is drawn by a renderer of its own, so that shapes of one batch are drawn in the same
// order in both (ties in depth go to the first drawn). Frames from the recorded runs: the
// opening, the running stretch, the slope, the goal and the fall (whose camera drops below the
// course and sees far clouds just past the fog's end).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "offscreen_fixture.hpp"

namespace runner {
namespace {

using testing::near;
using testing::Rgb;
using testing::toRgb;

struct CullingCase {
  const char* input;
  int frames;
};

class CullingShotTest : public testing::OffscreenShot, public ::testing::WithParamInterface<CullingCase> {};

TEST_P(CullingShotTest, CullingChangesOnlyShapesLostInTheFog) {
  load("Proposal3");
  auto script = InputScript::load(std::string(RUNNER_SOURCE_DIR "/assets/inputs/") + GetParam().input);
  ASSERT_TRUE(script) << script.message();
  host_->script() = std::move(*script);
  host_->run(GetParam().frames);
  GlRenderer full;
  ASSERT_TRUE(full.init(engine().log()));
  full.setCulling(false);
  full.draw(engine(), kWidth, kHeight, kWidth, kHeight);
  const std::vector<std::uint8_t> everything = context_->readPixels();
  draw();
  const Rgb horizon = toRgb(horizonColor(engine()));
  const auto between = [](int value, int a, int b) { return value >= std::min(a, b) - 2 && value <= std::max(a, b) + 2; };
  int failures = 0;
  for (int y = 0; y < kHeight && failures < 20; ++y)
    for (int x = 0; x < kWidth && failures < 20; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
      const Rgb drawn{everything[i], everything[i + 1], everything[i + 2]}, culled = at(x, y);
      if (near(drawn, culled, 0)) continue;
      const bool inFog = between(drawn.r, culled.r, horizon.r) && between(drawn.g, culled.g, horizon.g) &&
                         between(drawn.b, culled.b, horizon.b);
      EXPECT_TRUE(inFog) << "at " << x << ", " << y << ": " << drawn << " drawn in full, " << culled
                         << " culled; the horizon is " << horizon;
      failures += inFog ? 0 : 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CullingShotTest,
                         ::testing::Values(CullingCase{"goal_run.txt", 2}, CullingCase{"goal_run.txt", 330},
                                           CullingCase{"goal_run.txt", 560}, CullingCase{"goal_run.txt", 700},
                                           CullingCase{"fall_run.txt", 300}),
                         [](const ::testing::TestParamInfo<CullingCase>& c) {
                           return std::string(c.param.input[0] == 'g' ? "Goal" : "Fall") +
                                  std::to_string(c.param.frames);
                         });

}  // namespace
}  // namespace runner
