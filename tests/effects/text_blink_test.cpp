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
