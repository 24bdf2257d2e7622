// The shipped stage's panels, controls and hints on the screens the game meets, upright and held
// sideways: each lies whole on the screen, clear of the top bar, with its labels and buttons on
// it; the loss's covers hide the speed and health read-outs and nothing else; and a phone turned
// during the opening keeps every one of these true.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "support/case_name.hpp"
#include "support/game.hpp"
#include "support/scene_lookup.hpp"
#include "support/screen_box.hpp"

namespace runner::test {
namespace {

/// A panel or hint and the elements drawn on it.
struct Panel {
  const char* id;
  std::vector<const char*> on;
};

/// What can show in the opening, a run's hints, and the two endings.
const std::vector<Panel> kPanels = {
    {"startButton", {"startLabel"}},
    {"tutorialPanel", {"swipeText", "tapText", "fingerSwipe"}},
    {"tapHintText", {}},
    {"fingerTrigger", {}},
    {"fingerDoubleTap", {}},
    {"goalText", {"goalTitle", "goalMessage", "resultTime", "resultHealth", "resultHits", "playAgainButton"}},
    {"lossPanel", {"lossTitle", "lossMessage", "retryButton"}},
};
/// The loss's covers over the top bar, each over its read-out only: the run no longer counts.
struct Cover {
  const char* id;
  const char* over;
};
const std::vector<Cover> kCovers = {{"lossSpeedCover", "speedText"}, {"lossHealthCover", "hpSlider"}};
const std::vector<const char*> kReadOuts = {"speedText", "hpLabel", "hpSlider", "progressBackground",
                                            "progressStartLabel", "progressGoalLabel"};

class StageLayout : public ::testing::Test {
 protected:
  void open(int width, int height) {
    HostOptions options = shippedAssets();
    options.screenWidth = width;
    options.screenHeight = height;
    host_ = std::make_unique<HostCore>(gameTypes(), options);
    auto loaded = host_->loadScene("Startup");
    ASSERT_TRUE(loaded) << loaded.message();
    host_->run(3);
    ASSERT_EQ(host_->engine().activeSceneName(), "Proposal3");
  }
  SceneObject& object(const char* id) { return objectIn(host_->engine(), id); }
  Box screen() const {
    const Input& in = host_->engine().input();
    return Box{Vec2(0.0f), Vec2(float(in.screenWidth()), float(in.screenHeight()))};
  }
  /// Shows the element as the game would (its hidden parents too) and lays it out there: the
  /// double-tap hints put their finger at the tap position's point.
  SceneObject& show(const char* id) {
    SceneObject& element = object(id);
    for (SceneObject* o = &element; o != nullptr; o = o->parent())
      if (!o->activeSelf()) o->setActive(true);
    const std::string name = id;
    if (name == "fingerDoubleTap") element.setPosition(object("tapPosition").position());
    return element;
  }
  /// Every panel shown at once, each on the screen and clear of the top bar, with what it holds
  /// on it; and the loss's covers each over its own read-out only.
  void expectEveryPanelFits(const std::string& when) {
    const Box bar = onScreen(object("hudBar"));
    for (const Panel& panel : kPanels) {
      const Box box = onScreen(show(panel.id));
      EXPECT_TRUE(box.inside(screen())) << when << ": " << panel.id << " " << box << " off the screen " << screen();
      EXPECT_FALSE(box.overlaps(bar)) << when << ": " << panel.id << " " << box << " over the top bar " << bar;
      for (const char* id : panel.on) {
        const Box item = onScreen(object(id));
        EXPECT_TRUE(item.inside(box)) << when << ": " << id << " " << item << " off its panel " << panel.id << " " << box;
      }
    }
    for (const Cover& c : kCovers) {
      const Box cover = onScreen(show(c.id));
      EXPECT_TRUE(cover.inside(bar)) << when << ": " << c.id << " " << cover << " outside the bar " << bar;
      for (const char* id : kReadOuts) {
        const Box readOut = onScreen(object(id));
        if (id == std::string(c.over))
          EXPECT_TRUE(readOut.inside(cover)) << when << ": " << c.id << " " << cover << " leaves " << id << " " << readOut;
        else
          EXPECT_FALSE(cover.overlaps(readOut)) << when << ": " << c.id << " " << cover << " over " << id << " " << readOut;
      }
    }
  }
  /// The elements that show together in the opening keep apart.
  void expectTheOpeningKeepsApart(const std::string& when) {
    const Box start = onScreen(object("startButton"));
    for (const char* id : {"tutorialPanel", "swipeText", "tapText", "fingerSwipe"}) {
      const Box other = onScreen(show(id));
      EXPECT_FALSE(start.overlaps(other)) << when << ": START " << start << " over " << id << " " << other;
    }
  }

  std::unique_ptr<HostCore> host_;
};

class ScreenLayout : public StageLayout, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ScreenLayout, EveryPanelAndHintIsOnTheScreenClearOfTheTopBar) {
  open(GetParam().width, GetParam().height);
  expectTheOpeningKeepsApart(GetParam().name);
  expectEveryPanelFits(GetParam().name);
}

// The finger of the opening tutorial swipes across its panel: at every frame of a whole pass it
// stays on the screen, clear of the top bar and of the START control.
TEST_P(ScreenLayout, TheSwipingFingerStaysOnTheScreen) {
  open(GetParam().width, GetParam().height);
  SceneObject& finger = object("fingerSwipe");
  const Box bar = onScreen(object("hudBar")), start = onScreen(object("startButton"));
  for (int frame = 0; frame < 420; ++frame) {
    const Box box = onScreen(finger);
    ASSERT_TRUE(box.inside(screen())) << "frame " << frame << ": " << box;
    ASSERT_FALSE(box.overlaps(bar)) << "frame " << frame << ": " << box;
    ASSERT_FALSE(box.overlaps(start)) << "frame " << frame << ": " << box;
    host_->run(1);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenLayout, ::testing::ValuesIn(kScreens), CaseName());

/// A phone turned from one screen to another during the opening.
struct TurnCase {
  const char* name;
  ScreenCase from, to;
};

class TurnedScreenLayout : public StageLayout, public ::testing::WithParamInterface<TurnCase> {
 protected:
  void turnTo(const ScreenCase& to) {
    ScriptEvent turn;
    turn.frame = host_->engine().time().frameCount + 1;
    turn.kind = ScriptEvent::Kind::Screen;
    turn.position = Vec2(float(to.width), float(to.height));
    turn.hasPosition = true;
    host_->script().add(turn);
    host_->run(1);
  }
};

// Turned sideways and back, the layout is the one laid out for the screen's shape, and back
// upright every element is where it was.
TEST_P(TurnedScreenLayout, TheLayoutFollowsTheTurnAndComesBack) {
  const TurnCase& c = GetParam();
  open(c.from.width, c.from.height);
  const char* kWatched[] = {"startButton", "tutorialPanel", "swipeText", "hudBar", "speedText", "progressBar"};
  std::vector<Box> before;
  for (const char* id : kWatched) before.push_back(onScreen(object(id)));
  turnTo(c.to);
  expectTheOpeningKeepsApart(std::string("turned to ") + c.to.name);
  turnTo(c.from);
  for (std::size_t i = 0; i < std::size(kWatched); ++i)
    EXPECT_TRUE(onScreen(object(kWatched[i])).inside(before[i]) && before[i].inside(onScreen(object(kWatched[i]))))
        << kWatched[i] << " " << onScreen(object(kWatched[i])) << ", before the turn " << before[i];
  turnTo(c.to);
  expectEveryPanelFits(std::string("turned to ") + c.to.name);
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnedScreenLayout,
                         ::testing::Values(TurnCase{"UprightToSideways", kScreens[1], kScreens[4]},
                                           TurnCase{"SidewaysToUpright", kScreens[5], kScreens[0]}),
                         CaseName());

}  // namespace
}  // namespace runner::test
