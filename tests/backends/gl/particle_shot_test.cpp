// Particles drawn as camera-facing quads of their size and colour, blended by their alpha.
#include <gtest/gtest.h>

#include "engine/particles.hpp"
#include "offscreen_fixture.hpp"

namespace runner {
namespace {

using testing::near;
using testing::Rgb;
using testing::toRgb;

/// One still, half-transparent red particle of size 2, 10 units in front of the default view's
/// target direction, over nothing but sky.
constexpr const char* kOneParticle = R"({ "scene": "Particles", "settings": { "sky": "materials/sky_day.json" },
  "objects": [
    { "id": "camera", "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 60 } ] },
    { "id": "spark", "position": [0, 0, 10], "components": [
      { "type": "ParticleSystem", "duration": 5, "looping": false, "startLifetime": 10, "startSpeed": 0,
        "startSize": 2, "startColor": [1, 0, 0, 0.5], "gravityModifier": 0, "rateOverTime": 0,
        "bursts": [ { "time": 0, "count": 1 } ], "shape": "Sphere", "shapeRadius": 0 } ] } ] })";

class ParticleShotTest : public testing::OffscreenShot {};

TEST_F(ParticleShotTest, AParticleIsASoftSpotOfItsColourBlendedByItsAlpha) {
  load(kOneParticle);
  host_->run(2);
  const ParticleSystem* system = object("spark").getComponent<ParticleSystem>();
  ASSERT_EQ(system->liveCount(), 1);
  const Vec3 centre = system->particles()[0].position;
  draw();
  int x = 0, y = 0;
  project(centre, x, y);
  // The sky behind the centre, read from the same row away from the particle.
  const Rgb sky = at(20, y);
  const Rgb expected{int(0.5f * 255 + 0.5f * sky.r + 0.5f), int(0.5f * sky.g + 0.5f), int(0.5f * sky.b + 0.5f)};
  EXPECT_TRUE(near(at(x, y), expected, 4)) << at(x, y) << " for " << expected;
  // Its size: the spot reaches about a quarter of its size from the centre, on every side
  // (it faces the camera), and is gone past half of it.
  int edgeX = 0, edgeY = 0;
  project(centre + Vec3(1.6f, 0.0f, 0.0f), edgeX, edgeY);
  const int quarter = (edgeX - x) / 4 * 5 / 4;  // 0.5 units in pixels
  ASSERT_GT(quarter, 5);
  for (auto [dx, dy] : {std::pair{quarter, 0}, std::pair{-quarter, 0}, std::pair{0, quarter}, std::pair{0, -quarter}})
    EXPECT_GT(at(x + dx, y + dy).r, sky.r + 30) << dx << ", " << dy;
  EXPECT_TRUE(near(at(edgeX, y), sky, 3)) << at(edgeX, y);
}

// A puff that starts at a box's top face (dust at a runner's feet) is drawn whole: none of it is
// hidden by the face it rises from. Counted against the same puff drawn with the box hidden.
TEST_F(ParticleShotTest, APuffOnTheGroundIsNotCutByIt) {
  load(R"({ "scene": "Particles", "settings": { "sky": "materials/sky_day.json" },
    "objects": [
      { "id": "camera", "position": [0, 3, 0], "rotation": [12, 0, 0],
        "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 60 } ] },
      { "id": "ground", "position": [0, -0.5, 10], "components": [
        { "type": "Renderer", "mesh": "Box", "size": [6, 1, 12], "material": "materials/ground.json" } ] },
      { "id": "dust", "position": [0, 0.05, 10], "components": [
        { "type": "ParticleSystem", "duration": 5, "looping": false, "startLifetime": 10, "startSpeed": 0,
          "startSize": 1, "startColor": [1, 0, 0, 1], "gravityModifier": 0, "rateOverTime": 0,
          "bursts": [ { "time": 0, "count": 1 } ], "shape": "Sphere", "shapeRadius": 0 } ] } ] })");
  host_->run(2);
  ASSERT_EQ(object("dust").getComponent<ParticleSystem>()->liveCount(), 1);
  auto redPixels = [&] {
    draw();
    int count = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) count += at(x, y).r > at(x, y).g + 80 ? 1 : 0;
    return count;
  };
  const int onGround = redPixels();
  keepPicture("puff_on_ground");
  object("ground").setActive(false);
  const int whole = redPixels();
  ASSERT_GT(whole, 400) << "the puff is drawn";
  EXPECT_GE(onGround * 100, whole * 95) << onGround << " of the puff's " << whole << " pixels show over the ground";
}

// A particle rushing straight back toward the eye's plane, off to one side of the view (as wind
// passing a runner does), is drawn out along that motion: seen in perspective, a streak pointing
// away from the middle of the picture, narrow across it.
TEST_F(ParticleShotTest, AFastParticleStreaksAlongItsMotionInTheWorld) {
  load(R"({ "scene": "Particles", "settings": { "sky": "materials/sky_day.json" },
    "objects": [
      { "id": "camera", "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 60 } ] },
      { "id": "wind", "position": [2, 0, 10], "components": [
        { "type": "ParticleSystem", "duration": 5, "looping": false, "startLifetime": 10, "startSpeed": 0,
          "startSize": 0.4, "startColor": [1, 0, 0, 1], "rateOverTime": 0, "worldVelocity": [0, 0, -30],
          "bursts": [ { "time": 0, "count": 1 } ], "shape": "Sphere", "shapeRadius": 0 } ] } ] })");
  host_->run(1);
  const ParticleSystem* system = object("wind").getComponent<ParticleSystem>();
  ASSERT_EQ(system->liveCount(), 1);
  const Vec3 centre = system->particles()[0].position;
  draw();
  // Red against the sky of the same row, away from the particle.
  auto redAt = [&](Vec3 world) {
    int x = 0, y = 0;
    project(world, x, y);
    return at(x, y).r > at(20, y).r + 40;
  };
  EXPECT_TRUE(redAt(centre));
  // Along the motion, well past the round spot's reach (a fifth of its size), on both ends.
  EXPECT_TRUE(redAt(centre + Vec3(0, 0, -1.0f)));
  EXPECT_TRUE(redAt(centre + Vec3(0, 0, 1.0f)));
  // Across it, at its size, sky.
  EXPECT_FALSE(redAt(centre + Vec3(0, 0.4f, 0)));
  EXPECT_FALSE(redAt(centre + Vec3(0, -0.4f, 0)));
}

}  // namespace
}  // namespace runner
