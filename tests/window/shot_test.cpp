// Offscreen rendering of headless runs: what the renderer draws for a scene's state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/headless/host.hpp"
#include "backends/window/gl_renderer.hpp"
#include "backends/window/offscreen.hpp"

// Mesa keeps per-process allocations in its GL driver (shader compiler caches, the loaded
// driver's tables) that it never frees; they are not ours to leak.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\nleak:libglapi\n";
}

namespace runner {
namespace {

constexpr int kWidth = 540, kHeight = 960;

struct Pixel {
  int r, g, b;
};

class ShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerAllTypes(types_);
    std::string error;
    context_ = OffscreenContext::create(kWidth, kHeight, error);
    if (!context_) GTEST_SKIP() << "no offscreen GL here: " << error;
    ASSERT_TRUE(renderer_.init(error)) << error;
  }

  /// Runs the scene for `frames` frames at 1/60 s and draws the last one.
  void render(const std::string& scene, int frames) {
    HostOptions options;
    options.assets = RUNNER_SOURCE_DIR "/assets";
    host_ = std::make_unique<HeadlessHost>(types_, options);
    std::vector<std::string> errors;
    ASSERT_TRUE(host_->loadScene(scene, errors));
    host_->run(frames);
    renderer_.draw(host_->engine(), kWidth, kHeight, kWidth, kHeight);
    pixels_ = context_->readPixels();
  }
  /// The pixel at (x, y) from the top-left corner.
  Pixel at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }
  /// Where a world point lands in the image, from the top-left corner.
  void project(Vec3 world, int& x, int& y) const {
    const Vec4 clip = worldViewProjection(host_->engine(), float(kWidth) / kHeight) * Vec4(world, 1);
    x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kWidth);
    y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * kHeight);
  }

  TypeRegistry types_;
  std::unique_ptr<OffscreenContext> context_;
  GlRenderer renderer_;
  std::unique_ptr<HeadlessHost> host_;
  std::vector<std::uint8_t> pixels_;
};

bool near(Pixel p, Color c) {
  return std::abs(p.r - int(c.r * 255 + 0.5f)) <= 2 && std::abs(p.g - int(c.g * 255 + 0.5f)) <= 2 &&
         std::abs(p.b - int(c.b * 255 + 0.5f)) <= 2;
}

TEST_F(ShotTest, DemoShowsTheSkyAboveAndTheGroundBelow) {
  render("Demo", 60);
  const Color sky = skyColor(host_->engine());
  for (int x : {0, kWidth / 2, kWidth - 1}) EXPECT_TRUE(near(at(x, 0), sky)) << "top row, x " << x;
  int x = 0, y = 0;
  project(Vec3(2, 0, 2), x, y);  // on the ground's top face, away from the crate
  ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << ", " << y;
  EXPECT_FALSE(near(at(x, y), sky)) << "ground at " << x << ", " << y;
}

}  // namespace
}  // namespace runner
