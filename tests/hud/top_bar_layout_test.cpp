// The shipped stage's top bar on the screens the game meets, from a narrow phone to a large one,
// upright and held sideways: every read-out lies on the screen and inside the bar, and no two of
// them overlap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"
#include "support/screen_box.hpp"

namespace runner::test {
namespace {

class TopBarLayout : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TopBarLayout, EveryReadOutIsOnTheScreenInsideTheBarAndClearOfTheOthers) {
  HostOptions options = shippedAssets();
  options.screenWidth = GetParam().width;
  options.screenHeight = GetParam().height;
  HostCore host(gameTypes(), options);
  auto loaded = host.loadScene("Startup");
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(3);
  ASSERT_EQ(host.engine().activeSceneName(), "Proposal3");

  const Box bar = onScreen(objectIn(host.engine(), "hudBar"));
  const Box screen{Vec2(0.0f), Vec2(float(GetParam().width), float(GetParam().height))};
  EXPECT_TRUE(bar.inside(screen)) << bar;
  // The read-outs a player reads side by side; marks and markers lie on the progress bar itself.
  const std::vector<std::string> readOuts = {"speedText", "hpLabel", "hpSlider",
                                             "progressBackground", "progressStartLabel", "progressGoalLabel",
                                             "zoneLabel"};
  std::vector<Box> boxes;
  for (const std::string& id : readOuts) {
    boxes.push_back(onScreen(objectIn(host.engine(), id)));
    EXPECT_TRUE(boxes.back().inside(bar)) << id << " " << boxes.back() << " outside the bar " << bar;
  }
  for (std::size_t i = 0; i < readOuts.size(); ++i)
    for (std::size_t j = i + 1; j < readOuts.size(); ++j)
      EXPECT_FALSE(boxes[i].overlaps(boxes[j]))
          << readOuts[i] << " " << boxes[i] << " overlaps " << readOuts[j] << " " << boxes[j];
}

INSTANTIATE_TEST_SUITE_P(Screens, TopBarLayout, ::testing::ValuesIn(kScreens), CaseName());

}  // namespace
}  // namespace runner::test
