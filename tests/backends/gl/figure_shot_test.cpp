// The character drawn as a posed figure: each animation state has its own silhouette, seen from
// the side; the skinned model made from it takes the same poses; and its shadow on the ground
// below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/animation.hpp"
#include "offscreen_fixture.hpp"
#include "support/case_name.hpp"

namespace runner {
namespace {

using testing::near;
using testing::toRgb;

/// A character with the stage's animator (its parameters and states) on a plain sky, seen from
/// its right side; no ground, so everything that is not sky is the figure.
constexpr const char* kCharacter = R"({ "scene": "Figure", "settings": { "sky": "materials/sky_day.json" },
  "objects": [
    { "id": "player", "tag": "Player", "components": [
      { "type": "Renderer", "mesh": "Capsule", "size": [1, 2, 1], "material": "materials/character.json" },
      { "type": "Animator",
        "parameters": [ { "name": "Start", "type": "bool" }, { "name": "Clim", "type": "bool" },
          { "name": "FirstAirJump", "type": "bool" }, { "name": "AirDrop", "type": "bool" },
          { "name": "Landing", "type": "bool" }, { "name": "Miss", "type": "bool" },
          { "name": "Goal", "type": "bool" }, { "name": "run", "type": "float", "default": 0 } ],
        "states": [ { "name": "goal", "when": { "Goal": true } }, { "name": "miss", "when": { "Miss": true } },
          { "name": "climb", "when": { "Clim": true } }, { "name": "airDrop", "when": { "AirDrop": true } },
          { "name": "landing", "when": { "Landing": true } }, { "name": "air", "when": { "FirstAirJump": true } },
          { "name": "run", "when": { "Start": true, "run": { ">": 0.1 } } }, { "name": "idle" } ] } ] },
    { "id": "camera", "position": [8, 0, 0], "rotation": [0, -90, 0],
      "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 30 } ] } ] })";

struct StateCase {
  const char* state;
  const char* parameter;  // the bool that selects it ("" for waiting)
};

const StateCase kStates[] = {{"idle", ""},          {"run", "Start"},      {"air", "FirstAirJump"},
                             {"airDrop", "AirDrop"}, {"landing", "Landing"}, {"climb", "Clim"},
                             {"miss", "Miss"},       {"goal", "Goal"}};

/// Where the figure covers the picture.
struct Silhouette {
  std::vector<bool> mask;
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
  int height() const { return bottom - top; }
  int width() const { return right - left; }
};

class FigureShotTest : public testing::OffscreenShot {
 protected:
  Silhouette silhouette(const StateCase& c, const std::string& scene = kCharacter) {
    load(scene);
    Animator* animator = object("player").getComponent<Animator>();
    if (*c.parameter != '\0') animator->setBool(c.parameter, true);
    if (std::string(c.state) == "run") animator->setFloat("run", 1.0f);
    host_->run(3);
    EXPECT_EQ(animator->state(), c.state);
    draw();
    return drawnFigure();
  }
  /// The figure in the picture just drawn.
  Silhouette drawnFigure() const {
    const testing::Rgb sky = toRgb(skyColor(host_->engine())), horizon = toRgb(horizonColor(host_->engine()));
    Silhouette s;
    s.mask.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The sky is a gradient between the two colours; anything far from both is the figure.
        const testing::Rgb p = at(x, y);
        const bool skyish = near(p, sky, 40) || near(p, horizon, 40) ||
                            (p.b > 200 && p.b >= p.g && p.g >= p.r && p.r > 100);
        if (skyish) continue;
        s.mask[static_cast<std::size_t>(y) * kWidth + x] = true;
        s.top = std::min(s.top, y), s.bottom = std::max(s.bottom, y);
        s.left = std::min(s.left, x), s.right = std::max(s.right, x);
      }
    return s;
  }
};

TEST_F(FigureShotTest, EveryStateHasItsOwnPose) {
  std::vector<Silhouette> shapes;
  for (const StateCase& c : kStates) {
    shapes.push_back(silhouette(c));
    ASSERT_GT(shapes.back().height(), 50) << c.state << ": the figure is drawn";
  }
  for (std::size_t a = 0; a < shapes.size(); ++a)
    for (std::size_t b = a + 1; b < shapes.size(); ++b) {
      std::size_t differ = 0;
      for (std::size_t i = 0; i < shapes[a].mask.size(); ++i) differ += shapes[a].mask[i] != shapes[b].mask[i];
      EXPECT_GT(differ, 1500u) << kStates[a].state << " and " << kStates[b].state << " look alike";
    }
  const Silhouette& waiting = shapes[0];
  EXPECT_LT(shapes[7].top, waiting.top - 20) << "goal: arms raised above the head";
  EXPECT_LT(shapes[3].top, waiting.top - 20) << "dropping: arms up";
  EXPECT_GT(shapes[4].top, waiting.top + 20) << "landing: crouched";
  EXPECT_GT(shapes[6].width(), 2 * shapes[6].height()) << "down: lying flat";
  EXPECT_LT(waiting.width(), waiting.height()) << "waiting: standing";
}

// The limbs of a running figure swing with time: two moments of the stride differ.
TEST_F(FigureShotTest, RunningLimbsSwingWithTime) {
  const Silhouette early = silhouette(kStates[1]);
  host_->run(8);  // about a quarter of a stride later
  draw();
  const Silhouette later = drawnFigure();
  std::size_t differ = 0;
  for (std::size_t i = 0; i < early.mask.size(); ++i) differ += early.mask[i] != later.mask[i];
  EXPECT_GT(differ, 1000u);
}

/// The character as the stage's model: the same animator, each state playing the clip made from
/// the figure's pose (no cross-fade, so that a state shows its own clip from its first frame).
std::string modelCharacter() {
  std::string scene = kCharacter;
  const std::string shape = R"("mesh": "Capsule",)";
  scene.replace(scene.find(shape), shape.size(), R"("mesh": "Capsule", "model": "models/character.glb",)");
  const char* const clips[][2] = {{"goal", "Goal"}, {"miss", "Miss"},       {"climb", "Climb"}, {"airDrop", "Drop"},
                                  {"landing", "Land"}, {"air", "Air"}, {"run", "Run"},        {"idle", "Idle"}};
  for (const auto& [state, clip] : clips) {
    const std::string name = std::string(R"("name": ")") + state + "\"";
    const std::size_t at = scene.find(name, scene.find("\"states\""));
    scene.insert(at + name.size(), std::string(R"(, "clip": ")") + clip + R"(", "fade": 0)");
  }
  return scene;
}

// The skinned model, posed on the GPU by its clips, covers the picture where the figure it was
// made from does, state by state: its joints, weights and clips reach the screen as they should.
// (A clip's clock starts with its state, the figure's is the game's: limbs that swing with time
// may stand a little apart.)
TEST_F(FigureShotTest, TheSkinnedModelTakesTheFiguresPoses) {
  for (const StateCase& c : kStates) {
    const Silhouette figure = silhouette(c);
    const std::vector<std::uint8_t> figurePixels = pixels_;
    const Silhouette model = silhouette(c, modelCharacter());
    ASSERT_GT(model.height(), 50) << c.state << ": the model is drawn";
    // Its own triangles and shading, not the figure's shapes: the pictures are not the same.
    std::size_t repainted = 0;
    for (std::size_t i = 0; i < pixels_.size(); i += 4)
      repainted += std::abs(int(pixels_[i]) - int(figurePixels[i])) + std::abs(int(pixels_[i + 1]) - int(figurePixels[i + 1])) > 24;
    EXPECT_GT(repainted, 500u) << c.state << ": the figure is drawn in place of the model";
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < figure.mask.size(); ++i) {
      both += figure.mask[i] && model.mask[i];
      either += figure.mask[i] || model.mask[i];
    }
    EXPECT_GT(static_cast<double>(both) / static_cast<double>(either), 0.6) << c.state << ": the model strays from the figure";
    for (const auto& [a, b, side] : {std::tuple{figure.top, model.top, "top"}, std::tuple{figure.bottom, model.bottom, "bottom"},
                                     std::tuple{figure.left, model.left, "left"}, std::tuple{figure.right, model.right, "right"}})
      EXPECT_NEAR(a, b, 32) << c.state << ": the " << side << " of the model";
  }
}

/// The character standing on a box, seen from behind and above.
constexpr const char* kOnTheGround = R"({ "scene": "Shadow", "settings": { "sky": "materials/sky_day.json" },
  "objects": [
    { "id": "ground", "position": [0, -1.5, 0], "components": [
      { "type": "Renderer", "mesh": "Box", "size": [10, 1, 10], "material": "materials/wall.json" } ] },
    { "id": "player", "tag": "Player", "components": [
      { "type": "Renderer", "mesh": "Capsule", "size": [1, 2, 1], "material": "materials/character.json" },
      { "type": "Animator", "states": [ { "name": "idle" } ] } ] },
    { "id": "camera", "position": [0, 6, -6], "rotation": [45, 0, 0],
      "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 40 } ] } ] })";

struct ShadowCase {
  float height;     // of the character's feet above the box
  int minDarker;    // how much darker the ground beside its feet is than the ground away from it
  int maxDarker;
};

class ShadowShotTest : public testing::OffscreenShot, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(ShadowShotTest, TheGroundUnderTheCharacterIsDarkerTheCloserItIs) {
  load(kOnTheGround);
  object("player").setPosition(Vec3(0.0f, GetParam().height, 0.0f));
  host_->run(1);
  draw();
  auto brightness = [&](Vec3 world) {
    int x = 0, y = 0;
    project(world, x, y);
    const testing::Rgb p = at(x, y);
    return p.r + p.g + p.b;
  };
  const int darker = brightness(Vec3(3.0f, -1.0f, -0.15f)) - brightness(Vec3(0.3f, -1.0f, -0.15f));
  EXPECT_GE(darker, GetParam().minDarker) << "at height " << GetParam().height;
  EXPECT_LE(darker, GetParam().maxDarker) << "at height " << GetParam().height;
}

INSTANTIATE_TEST_SUITE_P(Heights, ShadowShotTest,
                         ::testing::Values(ShadowCase{0.0f, 60, 400}, ShadowCase{8.0f, 0, 20}),
                         [](const ::testing::TestParamInfo<ShadowCase>& c) {
                           return "FeetAt" + test::numberName(c.param.height);
                         });

}  // namespace
}  // namespace runner
