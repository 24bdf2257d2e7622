// The shipped stage's top bar on the screens the game meets, from a narrow phone to a large one:
// every read-out lies on the screen and inside the bar, and no two of them overlap.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"

namespace runner::test {
namespace {

/// A UI element's rectangle in screen pixels from the bottom-left corner.
struct Box {
  Vec2 min, max;
  bool overlaps(const Box& o) const {
    return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
  }
  bool inside(const Box& o) const {
    return min.x >= o.min.x && min.y >= o.min.y && max.x <= o.max.x && max.y <= o.max.y;
  }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.min.x << ", " << b.min.y << ")-(" << b.max.x << ", " << b.max.y << ")";
}

Box onScreen(const SceneObject& element) {
  const RectTransform* rect = element.getComponent<RectTransform>();
  const Vec2 a = Vec2(element.localToWorld() * Vec4(rect->rectMin(), 0, 1));
  const Vec2 b = Vec2(element.localToWorld() * Vec4(rect->rectMin() + rect->size(), 0, 1));
  return Box{glm::min(a, b), glm::max(a, b)};
}

struct ScreenCase {
  const char* name;
  int width, height;
};
std::ostream& operator<<(std::ostream& os, const ScreenCase& c) { return os << c.name; }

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
  const std::vector<std::string> readOuts = {"speedText", "hpLabel", "hpSlider", "lives",
                                             "progressBackground", "progressStartLabel", "progressGoalLabel"};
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

INSTANTIATE_TEST_SUITE_P(Screens, TopBarLayout,
                         ::testing::Values(ScreenCase{"NarrowPhone360x800", 360, 800},
                                           ScreenCase{"Phone390x844", 390, 844},
                                           ScreenCase{"Window540x960", 540, 960},
                                           ScreenCase{"LargePhone1080x1920", 1080, 1920}),
                         CaseName());

}  // namespace
}  // namespace runner::test
