// Models drawn from their files: the barrier's boards show the red and white stripes of their
// texture, its posts their own grey, in the measures the file gives them (the renderer's `size`
// and `center` place built-in shapes only), whatever colour the renderer's material has; and a
// renderer that fades its material fades its model.
#include <gtest/gtest.h>

#include <string>

#include "engine/rendering.hpp"
#include "offscreen_fixture.hpp"

namespace runner {
namespace {

using testing::near;
using testing::Rgb;
using testing::toRgb;

/// The barrier seen from the front on a plain sky, its renderer sized and coloured as a box
/// would be (a violet 9-unit cube), which the model leaves aside.
constexpr const char* kBarrier = R"({ "scene": "Barrier", "settings": { "sky": "materials/sky_day.json" },
  "objects": [
    { "id": "barrier", "components": [
      { "type": "Renderer", "mesh": "Box", "size": [9, 9, 9], "center": [0, 3, 0], "material": "materials/wall.json",
        "model": "models/barrier.glb" } ] },
    { "id": "camera", "position": [0, 1.1, -10],
      "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 40 } ] } ] })";

class ModelShotTest : public testing::OffscreenShot {
 protected:
  Rgb pixelAt(Vec3 world) const {
    int x = 0, y = 0;
    project(world, x, y);
    return at(x, y);
  }
  bool skyAt(Vec3 world) const {
    const Rgb p = pixelAt(world);
    return near(p, toRgb(skyColor(host_->engine())), 40) || near(p, toRgb(horizonColor(host_->engine())), 40) ||
           (p.b > 200 && p.b >= p.g && p.g >= p.r);
  }
};

TEST_F(ModelShotTest, ABarrierShowsItsTextureAndColoursInItsOwnMeasures) {
  load(kBarrier);
  host_->run(1);
  draw();
  // Along the lower board (y 0.59 to 1.01, its face at z = -0.06): both stripes.
  int red = 0, white = 0;
  for (float x = -1.1f; x <= 1.1f; x += 0.05f) {
    const Rgb p = pixelAt(Vec3(x, 0.8f, -0.06f));
    red += p.r > p.g + 60 && p.r > p.b + 60 ? 1 : 0;
    white += p.r > 150 && p.g > 150 && p.b > 150 && std::abs(p.r - p.b) < 40 ? 1 : 0;
  }
  EXPECT_GT(red, 5) << "the board's red stripes";
  EXPECT_GT(white, 5) << "the board's white stripes";
  // A post between the boards: dark grey, the material's base colour.
  const Rgb post = pixelAt(Vec3(1.22f, 1.2f, -0.07f));
  EXPECT_LT(post.r, 130) << post;
  EXPECT_LT(std::abs(post.r - post.b), 40) << post;
  // Where the renderer's 9-unit box would stand, past the barrier's ends and above it: sky.
  EXPECT_TRUE(skyAt(Vec3(2.2f, 1.0f, 0.0f)));
  EXPECT_TRUE(skyAt(Vec3(0.0f, 2.4f, 0.0f)));
}

TEST_F(ModelShotTest, AFadingRendererFadesItsModel) {
  load(kBarrier);
  host_->run(1);
  object("barrier").getComponent<Renderer>()->material().color.a = 0.0f;
  draw();
  EXPECT_TRUE(skyAt(Vec3(0.0f, 0.8f, -0.06f))) << pixelAt(Vec3(0.0f, 0.8f, -0.06f));
}

}  // namespace
}  // namespace runner
