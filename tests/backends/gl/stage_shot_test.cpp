// The stage as the player sees it: the opening frame, the damage flash and the goal sky, drawn
// offscreen from headless runs of the shipped scenes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/rendering.hpp"
#include "offscreen_fixture.hpp"
#include "player/player_script.hpp"

namespace runner {
namespace {

using testing::near;
using testing::Rgb;
using testing::toRgb;

class StageShotTest : public testing::OffscreenShot {
 protected:
  /// "Startup" hands over to "Proposal3" at the end of its first frame; frame 2 is the stage's
  /// opening frame.
  void openStage() {
    load("Startup");
    host_->run(2);
    ASSERT_EQ(engine().activeSceneName(), "Proposal3");
  }
  /// A colour as it shows through the HUD's translucent top bar.
  Rgb underTopBar(Color c) {
    const Color bar = object("hudBar").getComponent<Image>()->color();
    auto mix = [&](float under, float over) { return under + (over - under) * bar.a; };
    return toRgb(Color{mix(c.r, bar.r), mix(c.g, bar.g), mix(c.b, bar.b), 1.0f});
  }
  /// Presses and releases the pointer at a point of the UI, a frame each.
  void tap(Vec2 screen) {
    host_->pointerDown(screen);
    host_->run(1);
    host_->pointerUp();
    host_->run(1);
  }
};

TEST_F(StageShotTest, OpeningFrameShowsTheSkyTheCourseAheadAndTheHud) {
  openStage();
  draw();
  // The sky overhead is the sky material's colour, seen through the HUD's top bar along the top
  // row.
  const Rgb sky = underTopBar(skyColor(engine()));
  for (int x : {kWidth / 2 - 60, kWidth / 2, kWidth / 2 + 60}) EXPECT_TRUE(near(at(x, 0), sky, 3)) << x << ": " << at(x, 0);

  // The course ahead of the character, right of the start control: the first ground piece's top
  // face, green, not sky.
  const Vec3 player = object("player").position();
  int x = 0, y = 0;
  project(player + Vec3(6.0f, -0.5f, 18.0f), x, y);
  ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << ", " << y;
  const Rgb ground = at(x, y);
  EXPECT_GT(ground.g, ground.r + 20) << ground;
  EXPECT_GT(ground.g, ground.b + 20) << ground;
  EXPECT_LT(y, kHeight / 2 + 40) << "the course runs up the screen, ahead of the character";

  // The HUD where the scene lays it out: the start control's face (off its centred label) and
  // the health bar's fill, in their images' colours.
  SceneObject& start = object("startButton");
  const Rgb face = toRgb(start.getComponent<Image>()->color());
  for (Vec2 f : {Vec2(0.5f, 0.12f), Vec2(0.06f, 0.5f), Vec2(0.94f, 0.5f)})
    EXPECT_TRUE(near(atScreen(rectPoint(start, f)), face, 3)) << f.x << ", " << f.y << ": " << atScreen(rectPoint(start, f));
  SceneObject& fill = object("hpFill");
  const Rgb colour = toRgb(fill.getComponent<Image>()->color());
  EXPECT_TRUE(near(atScreen(rectPoint(fill, Vec2(0.5f))), colour, 3)) << atScreen(rectPoint(fill, Vec2(0.5f)));
}

// The damage flash is a full-screen image: whatever its alpha, it is laid over the world.
TEST_F(StageShotTest, DamageFlashTintsTheWholeScreenByItsAlpha) {
  openStage();
  draw();
  const std::vector<std::uint8_t> clear = pixels_;
  Image* flash = object("damageFlash").getComponent<Image>();
  flash->setColor(Color{0.7f, 0.0f, 0.0f, 0.5f});
  draw();
  for (auto [x, y] : {std::pair{10, 940}, std::pair{270, 200}, std::pair{530, 600}}) {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
    const Rgb under{clear[i], clear[i + 1], clear[i + 2]};
    const Rgb expected{int(0.5f * under.r + 0.5f * 0.7f * 255 + 0.5f), int(0.5f * under.g + 0.5f),
                       int(0.5f * under.b + 0.5f)};
    EXPECT_TRUE(near(at(x, y), expected, 3)) << x << ", " << y << ": " << at(x, y) << " over " << under;
  }
}

// Reaching the goal swaps the sky material; the sky at the top of the view shows the goal's
// colours (its gradient from the paler horizon up to the zenith: the settled goal view looks at
// the character from close by, so the top of the screen is some way below the zenith).
TEST_F(StageShotTest, GoalShowsTheGoalSky) {
  openStage();
  const Material* daySky = engine().skyMaterial();
  tap(rectPoint(object("startButton"), Vec2(0.5f)));
  SceneObject& player = object("player");
  ASSERT_TRUE(player.getComponent<PlayerScript>()->start);
  // Put the character just before the goal line, on the last ground piece, and let it run in.
  player.setPosition(Vec3(0.0f, 1.0f, 512.0f));
  for (int frame = 0; frame < 600 && engine().skyMaterial() == daySky; ++frame) host_->run(1);
  ASSERT_NE(engine().skyMaterial(), daySky) << "the goal was not reached";
  host_->run(60);  // the goal camera settles
  draw();
  // With the goal camera's view the top row may show the sky part of the way down to its
  // horizon colour; it lies between the two, seen through the top bar.
  const Rgb goalSky = underTopBar(skyColor(engine()));
  const Rgb dayColour = underTopBar(daySky->color);
  ASSERT_FALSE(near(goalSky, dayColour, 20));
  const Rgb goalHorizon = underTopBar(horizonColor(engine()));
  const Rgb top = at(kWidth / 2, 0);
  auto within = [](int v, int a, int b) { return v >= std::min(a, b) - 6 && v <= std::max(a, b) + 6; };
  EXPECT_TRUE(within(top.r, goalSky.r, goalHorizon.r) && within(top.g, goalSky.g, goalHorizon.g) &&
              within(top.b, goalSky.b, goalHorizon.b))
      << top << " for " << goalSky << " to " << goalHorizon;
}

}  // namespace
}  // namespace runner
