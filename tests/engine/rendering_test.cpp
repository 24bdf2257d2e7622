// Rendering data through small scenes: per-object material copies, the sky, the main camera and
// its projection of known points; and colour gradients.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gradient.hpp"
#include "engine/rendering.hpp"
#include "host/core/trace.hpp"
#include "support/scene_fixture.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

// An assets folder of the three materials the scenes here name: one per test process, written
// at its first use and removed when the process ends.
const std::filesystem::path& materialAssets() {
  static const TempFolder root;
  if (!std::filesystem::exists(root / "materials")) {
    root.write("materials/ground.json", R"({"color": [0.5, 0.5, 0.5, 1], "floats": {"_Cutoff": 0}})");
    root.write("materials/sky_day.json", R"({"shader": "sky", "color": [0.4, 0.6, 1]})");
    root.write("materials/sky_goal.json", R"({"shader": "sky", "color": [1, 0.8, 0.3]})");
  }
  return root.path();
}

HostOptions withMaterials() {
  HostOptions o = SceneFixture::withoutPhysics();
  o.assets = materialAssets();
  return o;
}

std::string watch(const Engine& engine, const std::string& path) {
  auto w = WatchPath::parse(path);
  EXPECT_TRUE(w) << w.message();
  return w ? readWatch(engine, *w) : "";
}

TEST(Rendering, OwnMaterialIsACopySeparateFromTheSharedOne) {
  SceneFixture fx(withMaterials());
  fx.load(R"({ "objects": [
    { "id": "a", "components": [ { "type": "Renderer", "mesh": "Plane", "material": "materials/ground.json" } ] },
    { "id": "b", "components": [ { "type": "Renderer", "mesh": "Plane", "material": "materials/ground.json" } ] } ] })");
  Renderer& a = fx.component<Renderer>("a");
  Renderer& b = fx.component<Renderer>("b");
  const PropertyId cutoff = PropertyId::of("_Cutoff");
  ASSERT_EQ(a.sharedMaterial(), b.sharedMaterial());
  Material& own = a.material();
  EXPECT_EQ(&own, &a.material());  // made once
  EXPECT_NE(&own, a.sharedMaterial());
  own.setFloat(cutoff, 0.5f);
  own.color = {1, 0, 0, 1};
  EXPECT_EQ(a.sharedMaterial()->getFloat(cutoff), 0.0f);
  EXPECT_EQ(watch(fx.engine(), "a.Renderer.material._Cutoff"), "0.5");
  EXPECT_EQ(watch(fx.engine(), "a.Renderer.material.color"), "[1,0,0,1]");
  EXPECT_EQ(watch(fx.engine(), "b.Renderer.material._Cutoff"), "0");
  EXPECT_EQ(watch(fx.engine(), "b.Renderer.material.color"), "[0.5,0.5,0.5,1]");
  EXPECT_EQ(watch(fx.engine(), "b.Renderer.material._Missing"), "null");
}

// A material's properties by name and by slot, past the few it keeps inside itself: slots stay
// where they were, values survive copies both ways, and a write of the value already there, or
// of -0 over 0, is what a reader sees.
TEST(Rendering, MaterialPropertiesKeepTheirSlotsAsTheyGrowAndCopy) {
  Material m;
  std::vector<std::uint32_t> slots;
  for (int i = 0; i < 7; ++i) {
    const PropertyId id = PropertyId::of("_P" + std::to_string(i));
    slots.push_back(m.floatSlot(id));
    m.setFloatAt(slots.back(), static_cast<float>(i) + 0.5f);
    EXPECT_EQ(m.floatSlot(id), slots.back()) << "found again, not added twice";
  }
  for (int i = 0; i < 7; ++i) EXPECT_EQ(slots[static_cast<std::size_t>(i)], static_cast<std::uint32_t>(i));
  m.setFloat(PropertyId::of("_P2"), 2.5f);  // unchanged
  m.setFloatAt(slots[0], -0.0f);
  Material copy(m);
  Material assigned;
  assigned = copy;
  for (const Material* x : {&m, &copy, &assigned}) {
    ASSERT_EQ(x->floats().size(), 7u);
    EXPECT_TRUE(std::signbit(x->getFloat(PropertyId::of("_P0"))));
    for (int i = 1; i < 7; ++i) EXPECT_EQ(x->getFloat(PropertyId::of("_P" + std::to_string(i))), static_cast<float>(i) + 0.5f);
  }
  copy.setFloatAt(slots[6], 9.0f);
  EXPECT_EQ(m.getFloat(PropertyId::of("_P6")), 6.5f) << "a copy is separate";
  EXPECT_EQ(copy.getFloat(PropertyId::of("_P6")), 9.0f);
}

TEST(Rendering, SkyComesFromTheSceneAndCanBeSwapped) {
  SceneFixture fx(withMaterials());
  fx.load(R"({ "settings": { "sky": "materials/sky_day.json" }, "objects": [] })");
  ASSERT_NE(fx.engine().skyMaterial(), nullptr);
  EXPECT_EQ(fx.engine().skyMaterial()->path, "materials/sky_day.json");
  AssetStore store(materialAssets());
  auto goal = store.material("materials/sky_goal.json");
  ASSERT_TRUE(goal) << goal.message();
  fx.engine().setSkyMaterial(*goal);
  EXPECT_EQ(fx.engine().skyMaterial()->color, (Color{1, 0.8f, 0.3f, 1}));
}

TEST(Rendering, MainCameraIsTheShownOneFlaggedMain) {
  SceneFixture fx(withMaterials());
  fx.load(R"({ "objects": [
    { "id": "side", "components": [ { "type": "Camera" } ] },
    { "id": "first", "components": [ { "type": "Camera", "isMain": true } ] },
    { "id": "second", "components": [ { "type": "Camera", "isMain": true } ] } ] })");
  EXPECT_EQ(Camera::main(fx.engine()), &fx.component<Camera>("first"));
  fx.object("first").setActive(false);
  EXPECT_EQ(Camera::main(fx.engine()), &fx.component<Camera>("second"));
  fx.object("second").setActive(false);
  EXPECT_EQ(Camera::main(fx.engine()), nullptr);
}

TEST(Rendering, CameraProjectsKnownPoints) {
  SceneFixture fx(withMaterials());
  fx.load(R"({ "objects": [ { "id": "cam", "components": [ { "type": "Camera", "fieldOfView": 90, "isMain": true } ] } ] })");
  Camera& cam = fx.component<Camera>("cam");
  // A 200 × 100 screen: with a 90° vertical view, a point at depth d and height d is at the top.
  struct Case {
    const char* name;
    Vec3 camera, cameraEuler, world, screen;
  };
  const Case cases[] = {
      {"straight ahead", {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {100, 50, 10}},
      {"right", {0, 0, 0}, {0, 0, 0}, {10, 0, 10}, {150, 50, 10}},
      {"top edge", {0, 0, 0}, {0, 0, 0}, {0, 10, 10}, {100, 100, 10}},
      {"off-screen right", {0, 0, 0}, {0, 0, 0}, {40, 0, 10}, {300, 50, 10}},
      {"off-screen below", {0, 0, 0}, {0, 0, 0}, {0, -30, 10}, {100, -100, 10}},
      {"behind, on the axis", {0, 0, 0}, {0, 0, 0}, {0, 0, -10}, {100, 50, -10}},
      {"behind, mirrored", {0, 0, 0}, {0, 0, 0}, {10, 5, -10}, {50, 25, -10}},
      {"moved camera", {5, 2, -10}, {0, 0, 0}, {5, 2, 0}, {100, 50, 10}},
      {"camera turned to +x", {0, 0, -10}, {0, 90, 0}, {10, 0, -15}, {125, 50, 10}},
  };
  for (const Case& c : cases) {
    fx.object("cam").setPosition(c.camera);
    fx.object("cam").setRotation(eulerDegrees(c.cameraEuler));
    const Vec3 s = cam.worldToScreenPoint(c.world, 200, 100);
    EXPECT_NEAR(s.x, c.screen.x, 1e-3f) << c.name;
    EXPECT_NEAR(s.y, c.screen.y, 1e-3f) << c.name;
    EXPECT_NEAR(s.z, c.screen.z, 1e-3f) << c.name;
    // The matrices a renderer draws with agree with the projection.
    const Vec4 clip = cam.projectionMatrix(2.0f) * cam.viewMatrix() * Vec4(c.world, 1.0f);
    EXPECT_NEAR(clip.w, c.screen.z, 1e-3f) << c.name;
    EXPECT_NEAR((clip.x / clip.w + 1) * 100, c.screen.x, 1e-2f) << c.name;
    EXPECT_NEAR((clip.y / clip.w + 1) * 50, c.screen.y, 1e-2f) << c.name;
  }
}

// The scene's clipping planes are the projection's: what lies nearer than nearClip or farther
// than farClip falls outside the depth range a renderer draws.
TEST(Rendering, CameraClipsAtTheScenesNearAndFarPlanes) {
  SceneFixture fx(withMaterials());
  fx.load(R"({ "objects": [ { "id": "cam", "components": [
      { "type": "Camera", "isMain": true, "nearClip": 1, "farClip": 50 } ] } ] })");
  Camera& cam = fx.component<Camera>("cam");
  struct Case {
    float depth;
    bool drawn;
  };
  const Case cases[] = {{0.5f, false}, {1.5f, true}, {25.0f, true}, {49.5f, true}, {60.0f, false}};
  for (const Case& c : cases) {
    const Vec4 clip = cam.projectionMatrix(1.0f) * cam.viewMatrix() * Vec4(0.0f, 0.0f, c.depth, 1.0f);
    const float depth = clip.z / clip.w;
    EXPECT_EQ(depth >= -1.0f && depth <= 1.0f, c.drawn) << "depth " << c.depth << ": " << depth;
  }
}

TEST(Gradient, BlendsBetweenKeysAndHoldsTheEnds) {
  Gradient g;
  g.colorKeys = {{0.25f, 1, 0, 0}, {0.75f, 0, 0, 1}};
  g.alphaKeys = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
  struct Case {
    float t;
    Color c;
  };
  const Case cases[] = {
      {-1.0f, {1, 0, 0, 0}},       // before the range: the first keys
      {0.0f, {1, 0, 0, 0}},        // before the first colour key: held
      {0.25f, {1, 0, 0, 0.5f}},    // at a colour key, between alpha keys
      {0.5f, {0.5f, 0, 0.5f, 1}},  // halfway between colour keys, at an alpha key
      {0.625f, {0.25f, 0, 0.75f, 0.875f}},
      {0.75f, {0, 0, 1, 0.75f}},
      {1.0f, {0, 0, 1, 0.5f}},
      {2.0f, {0, 0, 1, 0.5f}},     // past the range: the last keys
  };
  for (const Case& c : cases) {
    const Color got = g.evaluate(c.t);
    EXPECT_FLOAT_EQ(got.r, c.c.r) << c.t;
    EXPECT_FLOAT_EQ(got.g, c.c.g) << c.t;
    EXPECT_FLOAT_EQ(got.b, c.c.b) << c.t;
    EXPECT_FLOAT_EQ(got.a, c.c.a) << c.t;
  }
  EXPECT_EQ(Gradient{}.evaluate(0.3f), (Color{1, 1, 1, 1}));  // no keys: opaque white
}

}  // namespace
}  // namespace runner::test
