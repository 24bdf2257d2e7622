#pragma once
// A headless run drawn offscreen: load a scene, run frames, read the picture's pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "engine/log.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "host/core/host.hpp"
#include "host/window/offscreen.hpp"
#include "support/scene_lookup.hpp"

namespace runner::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline Rgb toRgb(Color c) {
  return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
}
/// Every channel within `tolerance` of the other's.
inline bool near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline std::ostream& operator<<(std::ostream& os, Rgb p) { return os << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

class OffscreenShot : public ::testing::Test {
 protected:
  /// The screen (and picture) size unless a fixture sets `width_` and `height_` before SetUp.
  static constexpr int kWidth = 540, kHeight = 960;

  void SetUp() override {
    registerAllTypes(types_);
    auto context = OffscreenContext::create(width_, height_);
    if (!context) GTEST_SKIP() << "no offscreen GL here: " << context.message();
    context_ = std::move(*context);
    Log setup;
    MemoryLogSink said;
    setup.addSink(&said);
    const auto ready = renderer_.init(setup);
    ASSERT_TRUE(ready) << ready.message();
    ASSERT_EQ(said.lines.size(), 0u) << said.lines.front().text;
  }

  /// Loads a scene by name or, when it starts with "{", from its text.
  void load(const std::string& scene) {
    HostOptions options;
    options.assets = RUNNER_SOURCE_DIR "/assets";
    options.screenWidth = width_;
    options.screenHeight = height_;
    host_ = std::make_unique<HostCore>(types_, options);
    const auto loaded = scene.starts_with("{") ? host_->loadSceneText(scene) : host_->loadScene(scene);
    ASSERT_TRUE(loaded) << (loaded.errors().empty() ? "" : loaded.errors().front());
  }
  Engine& engine() { return host_->engine(); }
  SceneObject& object(const char* id) { return test::objectIn(engine(), id); }
  /// Draws the engine's state now.
  void draw() {
    renderer_.draw(engine(), width_, height_, width_, height_);
    pixels_ = context_->readPixels();
  }
  /// Writes the picture last drawn to $RUNNER_SHOT_DIR/NAME.png when that variable names a
  /// folder (to look at what a test saw); otherwise does nothing.
  void keepPicture(const std::string& name) const {
    const char* folder = std::getenv("RUNNER_SHOT_DIR");
    if (folder == nullptr || *folder == '\0') return;
    const auto written = writePng(std::string(folder) + "/" + name + ".png", width_, height_, pixels_);
    EXPECT_TRUE(written) << written.message();
  }
  /// The pixel at (x, y) from the top-left corner.
  Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }
  /// The pixel at a point in the UI's coordinates (pixels from the bottom-left corner).
  Rgb atScreen(Vec2 p) const { return at(static_cast<int>(p.x), height_ - 1 - static_cast<int>(p.y)); }
  /// Where a world point lands in the picture, from the top-left corner.
  void project(Vec3 world, int& x, int& y) const {
    const Vec4 clip = worldViewProjection(host_->engine(), float(width_) / float(height_)) * Vec4(world, 1);
    x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * float(width_));
    y = static_cast<int>((0.5f - clip.y / clip.w * 0.5f) * float(height_));
  }
  /// A point of a UI element's rectangle, as fractions of its width and height from its
  /// lower-left corner, in screen pixels from the bottom-left.
  static Vec2 rectPoint(const SceneObject& element, Vec2 fraction) {
    const RectTransform* rect = element.getComponent<RectTransform>();
    const Vec2 local = rect->rectMin() + fraction * rect->size();
    return Vec2(element.localToWorld() * Vec4(local, 0, 1));
  }

  int width_ = kWidth, height_ = kHeight;
  TypeRegistry types_;
  std::unique_ptr<OffscreenContext> context_;
  GlRenderer renderer_;
  std::unique_ptr<HostCore> host_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace runner::testing
