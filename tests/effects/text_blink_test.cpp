// TextBlink: the label's alpha as a ping-pong of the time since the app started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/register.hpp"
#include "engine/ui.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Frames of 1/3 s: frames 1 to 4 run at 1/3, 2/3, 1 and 4/3 s.
class TextBlinkTest : public ::testing::Test {
 protected:
  TextBlinkTest() : fx(options()) { registerEffectTypes(fx.types); }
  static HostOptions options() {
    HostOptions o = SceneFixture::withoutPhysics();
    o.frameTime = 1.0f / 3.0f;
    return o;
  }
  HostCore& load(const std::string& blinkFields) {
    return fx.load(R"({ "objects": [ { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "label", "components": [ { "type": "RectTransform" },
          { "type": "Text", "text": "TAP", "color": [0.2, 0.4, 0.6, 0.3] },
          { "type": "TextBlink" )" + blinkFields + R"( } ] },
      { "id": "other", "components": [ { "type": "RectTransform" },
          { "type": "Text", "text": "GO", "color": [0.9, 0.8, 0.7, 0.6] } ] } ] } ] })");
  }
  Color colour(const std::string& id) { return fx.component<Text>(id).color(); }
  SceneFixture fx;
};

struct BlinkCase {
  const char* name;
  const char* fields;
  std::vector<float> alphas;
};

class BlinkTable : public TextBlinkTest, public ::testing::WithParamInterface<BlinkCase> {};

TEST_P(BlinkTable, AlphaPingPongsAndTheColourStays) {
  auto& host = load(GetParam().fields);
  for (float alpha : GetParam().alphas) {
    host.runFrame();
    const Color c = colour("label");
    EXPECT_NEAR(c.a, alpha, 1e-6f) << "frame " << fx.engine().time().frameCount;
    EXPECT_EQ((Color{c.r, c.g, c.b, 0}), (Color{0.2f, 0.4f, 0.6f, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlinkTable,
    ::testing::Values(BlinkCase{"Default", "", {0.5f, 1.0f, 0.5f, 0.0f, 0.5f}},
                      BlinkCase{"Faster", R"(, "blinkSpeed": 3)", {1.0f, 0.0f, 1.0f, 0.0f}},
                      BlinkCase{"Still", R"(, "blinkSpeed": 0)", {0.0f, 0.0f, 0.0f}}),
    CaseName());

// At the game's 60 frames a second, against game time: with blinkSpeed 1.5 the alpha rises over
// 2/3 s and falls over the next 2/3 s, and it goes on from the time since the game started when the
// scene is loaded again (a restart), rather than from 0.
TEST(TextBlinkAtTheGamesRate, FollowsGameTimeAcrossASceneLoad) {
  SceneFixture fx(SceneFixture::withoutPhysics());
  registerEffectTypes(fx.types);
  const std::string scene = R"({ "objects": [ { "id": "canvas", "components": [ { "type": "Canvas" } ], "children": [
      { "id": "label", "components": [ { "type": "RectTransform" },
          { "type": "Text", "text": "GOAL!", "color": [1, 0.85, 0.1, 1] }, { "type": "TextBlink" } ] } ] } ] })";
  auto& host = fx.load(scene);
  const struct {
    int frame;   // at 1/60 s
    float alpha;
    bool reload;  // the scene is loaded again before this row's frames
  } kTable[] = {
      {10, 0.25f, false},  // 1/6 s
      {20, 0.5f, false},   // 1/3 s
      {40, 1.0f, false},   // 2/3 s: fully shown
      {60, 0.5f, false},   // 1 s
      {80, 0.0f, true},    // 4/3 s, one whole blink, in a fresh scene (a clock of its own would say 0.5)
      {90, 0.25f, false},  // 1.5 s
      {600, 1.0f, false},  // 10 s
      {3610, 0.25f, false},  // a minute and 1/6 s on: p = 90.25, 1 − |0.25 − 1|
  };
  int at = 0;
  for (const auto& row : kTable) {
    if (row.reload) {
      auto loaded = host.loadSceneText(scene);
      ASSERT_TRUE(loaded) << loaded.message();
    }
    host.run(row.frame - at);
    at = row.frame;
    EXPECT_NEAR(fx.component<Text>("label").color().a, row.alpha, 1e-4f) << "frame " << row.frame;
  }
}

TEST_F(TextBlinkTest, AnAssignedLabelBlinksInsteadOfTheOwnOne) {
  auto& host = load(R"(, "targetText": "other")");
  host.run(2);
  EXPECT_EQ(colour("label"), (Color{0.2f, 0.4f, 0.6f, 0.3f}));
  const Color c = colour("other");
  EXPECT_NEAR(c.a, 1.0f, 1e-6f);
  EXPECT_EQ((Color{c.r, c.g, c.b, 0}), (Color{0.9f, 0.8f, 0.7f, 0}));
}

}  // namespace
}  // namespace runner::test
