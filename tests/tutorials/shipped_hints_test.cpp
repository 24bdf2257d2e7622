// The hints of the shipped stage as its recorded runs meet them: one finger on the screen at a
// time, so a player is never shown two places to tap at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/input_script.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"

namespace runner::test {
namespace {

/// The finger images shown under `element`: images drawing a sprite (the finger is the stage's
/// only sprite).
void fingersShown(const SceneObject& element, std::vector<std::string>& out) {
  if (!element.activeInHierarchy()) return;
  if (const Image* image = element.getComponent<Image>(); image != nullptr && image->sprite() != nullptr &&
                                                          image->color().a > 0.0f)
    out.push_back(element.id());
  for (const SceneObject* child : element.children()) fingersShown(*child, out);
}

struct RunCase {
  const char* name;
  const char* input;
  std::int64_t frames;
};

class ShippedHints : public ::testing::TestWithParam<RunCase> {};

TEST_P(ShippedHints, NoTwoFingersShowAtOnce) {
  HostCore host(gameTypes(), shippedAssets());
  auto input = InputScript::load(std::string(RUNNER_SOURCE_DIR "/assets/inputs/") + GetParam().input);
  ASSERT_TRUE(input) << input.message();
  host.script() = std::move(*input);
  auto loaded = host.loadScene("Proposal3");
  ASSERT_TRUE(loaded) << loaded.message();
  int framesWithAFinger = 0;
  for (std::int64_t frame = 1; frame <= GetParam().frames; ++frame) {
    host.runFrame();
    std::vector<std::string> shown;
    fingersShown(objectIn(host.engine(), "canvas"), shown);
    framesWithAFinger += shown.empty() ? 0 : 1;
    ASSERT_LE(shown.size(), 1u) << "frame " << frame << ": " << shown[0] << " and " << shown[1] << " both shown";
  }
  EXPECT_GT(framesWithAFinger, 100) << "the hints were seen";
}

INSTANTIATE_TEST_SUITE_P(Runs, ShippedHints,
                         ::testing::Values(RunCase{"goal_run", "goal_run.txt", 680},
                                           RunCase{"fall_run", "fall_run.txt", 420}),
                         CaseName());

}  // namespace
}  // namespace runner::test
