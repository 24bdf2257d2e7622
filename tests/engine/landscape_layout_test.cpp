// An element's sideways placement: taken when the screen is wider than it is tall, whether the
// stage opens so or the screen turns later, and given back when it turns upright; an element
// first shown after a turn takes the one in force, and a child follows its turned parent.
#include <gtest/gtest.h>

#include <string>

#include "host/core/input_script.hpp"
#include "engine/landscape_layout.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "support/scene_fixture.hpp"
#include "support/screen_box.hpp"

namespace runner::test {
namespace {

// A panel at the top centre upright and at the bottom-left corner, smaller, sideways; a label on
// it; a hint shown only later, in the middle upright and at the right sideways.
constexpr const char* kScene = R"({ "objects": [
  { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "id": "panel", "components": [
        { "type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
          "anchoredPosition": [0, -10], "sizeDelta": [200, 100] },
        { "type": "LandscapeLayout", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [20, 20], "sizeDelta": [200, 100], "scale": 0.5 },
        { "type": "Image" } ],
      "children": [
        { "id": "label", "components": [
            { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20] },
            { "type": "Text", "text": "Hello" } ] } ] },
    { "id": "hint", "active": false, "components": [
        { "type": "RectTransform", "sizeDelta": [40, 40] },
        { "type": "LandscapeLayout", "anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "anchoredPosition": [-30, 0],
          "sizeDelta": [40, 40] },
        { "type": "Image" } ] } ] } ] })";

Box box(Vec2 min, Vec2 max) { return Box{min, max}; }
void expectAt(const SceneObject& element, Box expected) {
  const Box seen = onScreen(element);
  EXPECT_NEAR(seen.min.x, expected.min.x, 1e-3f) << element.id() << " " << seen;
  EXPECT_NEAR(seen.min.y, expected.min.y, 1e-3f) << element.id() << " " << seen;
  EXPECT_NEAR(seen.max.x, expected.max.x, 1e-3f) << element.id() << " " << seen;
  EXPECT_NEAR(seen.max.y, expected.max.y, 1e-3f) << element.id() << " " << seen;
}

class LandscapeLayoutTest : public ::testing::Test {
 protected:
  void open(int width, int height) {
    HostOptions options = SceneFixture::defaultOptions();
    options.screenWidth = width;
    options.screenHeight = height;
    fx = std::make_unique<SceneFixture>(options);
    fx->load(kScene);
    fx->host().run(1);
  }
  void turnTo(int width, int height) {
    ScriptEvent turn;
    turn.frame = fx->engine().time().frameCount + 1;
    turn.kind = ScriptEvent::Kind::Screen;
    turn.position = Vec2(float(width), float(height));
    turn.hasPosition = true;
    fx->host().script().add(turn);
    fx->host().run(1);
  }
  SceneObject& object(const char* id) { return *fx->engine().findObject(id); }
  std::unique_ptr<SceneFixture> fx;
};

// Upright the panel hangs from the top centre at full size; sideways it sits in the lower-left
// corner at half size, its label shrunk with it.
constexpr Box kUprightPanel{{100, 290}, {300, 390}};
constexpr Box kSidewaysPanel{{20, 20}, {120, 70}};

TEST_F(LandscapeLayoutTest, AStageOpenedSidewaysTakesTheSidewaysPlacement) {
  open(600, 400);
  expectAt(object("panel"), kSidewaysPanel);
  expectAt(object("label"), box({25, 25}, {115, 65}));
  EXPECT_TRUE(object("panel").getComponent<LandscapeLayout>()->sideways());
}

TEST_F(LandscapeLayoutTest, TurningSidewaysAndBackTakesEachPlacementInTurn) {
  open(400, 400);  // square counts as upright
  expectAt(object("panel"), kUprightPanel);
  turnTo(600, 400);
  expectAt(object("panel"), kSidewaysPanel);
  turnTo(300, 600);
  expectAt(object("panel"), box({50, 490}, {250, 590}));
  expectAt(object("label"), box({60, 500}, {240, 580}));
  EXPECT_EQ(object("panel").localScale(), Vec3(1.0f));
}

TEST_F(LandscapeLayoutTest, AnElementFirstShownAfterATurnTakesThePlacementInForce) {
  open(400, 600);
  turnTo(600, 400);
  object("hint").setActive(true);
  expectAt(object("hint"), box({550, 180}, {590, 220}));
  turnTo(400, 600);
  expectAt(object("hint"), box({180, 280}, {220, 320}));
}

}  // namespace
}  // namespace runner::test
