// The pause control and the pause panel on the phone screens the game meets, upright and held
// sideways: the control lies on the screen, clear of the top bar's read-outs; the panel's box and
// its controls lie on the screen, clear of each other, and big enough for a thumb.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"
#include "support/screen_box.hpp"

namespace runner::test {
namespace {

class PauseLayout : public ::testing::TestWithParam<ScreenCase> {};

// A finger's press needs about 44 points each way.
constexpr float kThumb = 44.0f;

TEST_P(PauseLayout, TheControlAndThePanelFitTheScreen) {
  HostOptions options = shippedAssets();
  options.screenWidth = GetParam().width;
  options.screenHeight = GetParam().height;
  HostCore host(gameTypes(), options);
  auto loaded = host.loadScene("Startup");
  ASSERT_TRUE(loaded) << loaded.message();
  host.run(3);
  ASSERT_EQ(host.engine().activeSceneName(), "Proposal3");
  const Box screen{Vec2(0.0f), Vec2(float(GetParam().width), float(GetParam().height))};

  const Box control = onScreen(objectIn(host.engine(), "pauseButton"));
  EXPECT_TRUE(control.inside(screen)) << control;
  EXPECT_GE(control.size().x, kThumb);
  EXPECT_GE(control.size().y, kThumb);
  for (const char* id : {"speedText", "hpLabel", "hpSlider", "progressBackground", "progressStartLabel",
                         "progressGoalLabel", "startButton"}) {
    const Box other = onScreen(objectIn(host.engine(), id));
    EXPECT_FALSE(control.overlaps(other)) << "the pause control " << control << " overlaps " << id << " " << other;
  }

  host.script().add({host.engine().time().frameCount + 1, ScriptEvent::Kind::Pause, {}, false});  // the app hidden
  host.run(1);
  ASSERT_TRUE(objectIn(host.engine(), "pausePanel").activeInHierarchy());
  const Box box = onScreen(objectIn(host.engine(), "pauseBox"));
  EXPECT_TRUE(box.inside(screen)) << box;
  std::vector<Box> parts;
  for (const char* id : {"pauseTitle", "resumeButton", "soundButton"}) {
    parts.push_back(onScreen(objectIn(host.engine(), id)));
    EXPECT_TRUE(parts.back().inside(box)) << id << " " << parts.back() << " outside the box " << box;
  }
  for (std::size_t i = 0; i < parts.size(); ++i)
    for (std::size_t j = i + 1; j < parts.size(); ++j) EXPECT_FALSE(parts[i].overlaps(parts[j])) << i << " and " << j;
  for (std::size_t i = 1; i < parts.size(); ++i) EXPECT_GE(parts[i].size().y, kThumb);
}

INSTANTIATE_TEST_SUITE_P(Screens, PauseLayout, ::testing::ValuesIn(kScreens), CaseName());

}  // namespace
}  // namespace runner::test
