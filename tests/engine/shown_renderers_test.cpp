// The renderers a view can show (RenderingSystem::findShown): their boxes follow every way an
// object moves (code, a parent, the physics step), hidden and destroyed ones leave, and on a long
// course only the pieces around the view are found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/rendering.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

/// A view from 10 units behind `at` along −z, looking at it, out to 50 units.
ViewVolume viewOf(Vec3 at) {
  const Vec3 eye = at - Vec3(0.0f, 0.0f, 10.0f);
  const Mat4 view = glm::lookAt(eye, at, Vec3(0.0f, 1.0f, 0.0f));
  return ViewVolume(glm::perspective(glm::radians(60.0f), 1.0f, 0.3f, 100.0f) * view, eye, 50.0f);
}

/// The ids of the objects whose renderers the view finds, sorted.
std::vector<std::string> shownAt(Engine& engine, Vec3 at) {
  std::vector<const Renderer*> found;
  engine.system<RenderingSystem>()->findShown(viewOf(at), found);
  std::vector<std::string> ids;
  for (const Renderer* r : found) ids.push_back(r->object().id());
  std::sort(ids.begin(), ids.end());
  return ids;
}

using Ids = std::vector<std::string>;

TEST(ShownRenderers, BoxesFollowMovesByCodeParentsAndPhysics) {
  SceneFixture fx;
  fx.load(R"({ "objects": [
    { "id": "still", "position": [0, 0, 0], "components": [ { "type": "Renderer" } ] },
    { "id": "moved", "position": [0, 0, 0], "components": [ { "type": "Renderer" } ] },
    { "id": "parent", "position": [0, 0, 0], "children": [
      { "id": "child", "position": [1, 0, 0], "components": [ { "type": "Renderer" } ] } ] },
    { "id": "falling", "position": [0, 3, 0], "components": [ { "type": "Rigidbody" },
      { "type": "SphereCollider", "radius": 0.5 }, { "type": "Renderer", "mesh": "Sphere" } ] } ] })");
  Engine& engine = fx.engine();
  EXPECT_EQ(shownAt(engine, Vec3(0.0f)), (Ids{"child", "falling", "moved", "still"}));
  // Searched once, so every box is up to date and no move waits; each kind of move must tell.
  fx.object("moved").setPosition(Vec3(0.0f, 0.0f, 500.0f));
  fx.object("parent").setLocalPosition(Vec3(0.0f, 0.0f, 500.0f));
  fx.host().run(180);  // three seconds of falling: some 40 units down, out of the first view
  EXPECT_EQ(shownAt(engine, Vec3(0.0f)), (Ids{"still"}));
  EXPECT_EQ(shownAt(engine, Vec3(0.0f, 0.0f, 500.0f)), (Ids{"child", "moved"}));
  EXPECT_EQ(shownAt(engine, Vec3(0.0f, fx.object("falling").position().y, 0.0f)), (Ids{"falling"}));
}

TEST(ShownRenderers, HiddenAndDestroyedRenderersAreNotFound) {
  SceneFixture fx(SceneFixture::withoutPhysics());
  fx.load(R"({ "objects": [
    { "id": "a", "components": [ { "type": "Renderer" } ] },
    { "id": "b", "components": [ { "type": "Renderer" } ] },
    { "id": "c", "components": [ { "type": "Renderer" } ] } ] })");
  Engine& engine = fx.engine();
  EXPECT_EQ(shownAt(engine, Vec3(0.0f)), (Ids{"a", "b", "c"}));
  fx.object("a").setActive(false);
  engine.destroy(&fx.object("b"));
  fx.host().run(1);
  EXPECT_EQ(shownAt(engine, Vec3(0.0f)), (Ids{"c"}));
  // Moved while hidden, then shown again: found where it now stands.
  fx.object("a").setPosition(Vec3(0.0f, 0.0f, 300.0f));
  fx.object("a").setActive(true);
  EXPECT_EQ(shownAt(engine, Vec3(0.0f)), (Ids{"c"}));
  EXPECT_EQ(shownAt(engine, Vec3(0.0f, 0.0f, 300.0f)), (Ids{"a"}));
}

TEST(ShownRenderers, ALongCourseGivesOnlyThePiecesAroundTheView) {
  std::string json = R"({ "objects": [ { "id": "bundle", "children": [)";
  constexpr int kPieces = 5000;
  for (int i = 0; i < kPieces; ++i)
    json += (i > 0 ? "," : "") + std::string(R"({ "id": "p)") + std::to_string(i) +
            R"(", "position": [0, -0.5, )" + std::to_string(2 * i) +
            R"(], "components": [ { "type": "Renderer", "size": [6, 1, 2] } ] })";
  json += "] } ] }";
  SceneFixture fx(SceneFixture::withoutPhysics());
  fx.load(json);
  // Seen from z = 4,990 out to 50 units: the pieces from about z = 4,980 (behind the eye, within
  // the view's sides) to 5,040, and none of the rest.
  const Ids ids = shownAt(fx.engine(), Vec3(0.0f, 0.0f, 5000.0f));
  ASSERT_FALSE(ids.empty());
  EXPECT_LT(ids.size(), 40u);
  for (const std::string& id : ids) {
    const int z = 2 * std::stoi(id.substr(1));
    EXPECT_TRUE(z >= 4980 && z <= 5042) << id;
  }
  // The whole bundle moved far off: nothing is left there, all of it is found at its new place.
  fx.object("bundle").setPosition(Vec3(1000.0f, 0.0f, 0.0f));
  EXPECT_TRUE(shownAt(fx.engine(), Vec3(0.0f, 0.0f, 5000.0f)).empty());
  EXPECT_EQ(shownAt(fx.engine(), Vec3(1000.0f, 0.0f, 5000.0f)), ids);
}

}  // namespace
}  // namespace runner::test
