// Mesh colliders in the physics world, through the headless host with 0.02 s steps: scenery of
// triangles that bodies rest on and slide over, hulls on moving bodies and as triggers, layers
// and ray casts, all as the built-in colliders have them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "backends/gltf/gltf_reader.hpp"
#include "engine/engine.hpp"
#include "engine/mesh_collider.hpp"
#include "engine/physics.hpp"
#include "support/gltf_files.hpp"
#include "support/run_until.hpp"
#include "support/scene_fixture.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

constexpr float kStep = 0.02f;

// Writes down each contact and trigger call as "kind other".
class MeshProbe final : public Behaviour {
 public:
  static void describe(Describe<MeshProbe>& d) { d.type("MeshProbe"); }
  void onContactBegin(const Contact& c) override { note("begin", c); }
  void onContactEnd(const Contact& c) override { note("end", c); }
  void onTriggerEnter(const Contact& c) override { note("enter", c); }
  void onTriggerExit(const Contact& c) override { note("exit", c); }
  std::vector<std::string> heard;

 private:
  void note(const char* kind, const Contact& c) {
    heard.push_back(std::string(kind) + " " + (c.other != nullptr ? c.other->id() : std::string("-")));
  }
};

void writeModel(const TempFolder& folder, const std::string& name, const GltfText& t) {
  const std::vector<std::uint8_t> bytes = t.glb();
  folder.write("models/" + name, std::string(bytes.begin(), bytes.end()));
}

class MeshColliderTest : public ::testing::Test {
 protected:
  MeshColliderTest() : fx(options()) {
    fx.types.add<MeshProbe>();
    fx.types.setModelReader(&gltf::readModel);
    writeModel(folder_, "grid.glb", gridFile(20, 20.0f));
    writeModel(folder_, "cube.glb", cubeFile(1.0f));
  }
  HostOptions options() const {
    HostOptions o = SceneFixture::defaultOptions();
    o.assets = folder_.path();
    o.frameTime = kStep;
    return o;
  }
  static std::string scene(const std::string& objects) {
    return R"({ "settings": { "fixedStep": 0.02, "layers": { "8": "Ground", "9": "Zone" } }, "objects": [ )" + objects +
           " ] }";
  }
  std::vector<std::string>& heard(const std::string& id) { return fx.component<MeshProbe>(id).heard; }

  TempFolder folder_;  // before the fixture, whose options name it
  SceneFixture fx;
};

const char* const kGridGround = R"({ "id": "ground", "tag": "Ground", "layer": "Ground",
    "components": [ { "type": "MeshCollider", "model": "models/grid.glb" }, { "type": "MeshProbe" } ] })";

TEST_F(MeshColliderTest, ABodyLandsOnTrianglesAndRestsOnTheirSurface) {
  fx.load(scene(std::string(kGridGround) + R"(,
    { "id": "ball", "position": [0.3, 1.5, 0.7], "components": [
      { "type": "Rigidbody" }, { "type": "SphereCollider", "radius": 0.5 }, { "type": "MeshProbe" } ] })"));
  fx.host().run(120);
  EXPECT_EQ(heard("ball"), std::vector<std::string>{"begin ground"});
  EXPECT_EQ(heard("ground"), std::vector<std::string>{"begin ball"});
  EXPECT_NEAR(fx.object("ball").position().y, 0.5f, 0.02f);
}

// A body sliding across the seams of many triangles keeps to the surface: the contacts at their
// inner edges have the surface's normal, so it neither hops nor catches.
TEST_F(MeshColliderTest, ABodySlidesOverTheSeamsWithoutHopping) {
  fx.load(scene(std::string(kGridGround) + R"(,
    { "id": "runner", "position": [-7, 1.0, -7.3], "components": [
      { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true, "friction": 0 },
      { "type": "CapsuleCollider", "radius": 0.5, "height": 2 } ] })"));
  fx.host().run(30);  // settle
  Rigidbody& body = fx.component<Rigidbody>("runner");
  float lowest = 10.0f, highest = -10.0f, slowest = 100.0f;
  for (int i = 0; i < 100; ++i) {
    body.setVelocity(Vec3(7.0f, body.velocity().y, 7.0f));
    fx.host().run(1);
    const float y = fx.object("runner").position().y;
    lowest = std::min(lowest, y);
    highest = std::max(highest, y);
    slowest = std::min(slowest, glm::length(Vec2(body.velocity().x, body.velocity().z)));
  }
  EXPECT_GT(fx.object("runner").position().x, 5.0f);
  EXPECT_NEAR(lowest, 1.0f, 0.02f);
  EXPECT_NEAR(highest, 1.0f, 0.02f);
  EXPECT_GT(slowest, 6.9f);
}

TEST_F(MeshColliderTest, AMovingBodyCollidesByItsHull) {
  fx.load(scene(R"({ "id": "floor", "position": [0, -0.5, 0], "components": [ { "type": "BoxCollider", "size": [10, 1, 10] } ] },
    { "id": "crate", "position": [0, 2, 0], "components": [
      { "type": "Rigidbody" }, { "type": "MeshCollider", "model": "models/cube.glb" }, { "type": "MeshProbe" } ] })"));
  fx.host().run(150);
  EXPECT_EQ(heard("crate"), std::vector<std::string>{"begin floor"});
  // Half the cube's side, and the hull's thin margin.
  EXPECT_NEAR(fx.object("crate").position().y, 0.5f, 0.03f);
}

TEST_F(MeshColliderTest, ATriggerOfAModelIsItsHullAndSeesABodyEnterAndLeave) {
  fx.load(scene(R"({ "id": "zone", "position": [0, 0, 0], "scale": [4, 4, 4], "components": [
      { "type": "MeshCollider", "model": "models/cube.glb", "isTrigger": true }, { "type": "MeshProbe" } ] },
    { "id": "ball", "position": [-6, 0, 0], "components": [
      { "type": "Rigidbody", "useGravity": false }, { "type": "SphereCollider", "radius": 0.25 }, { "type": "MeshProbe" } ] })"));
  fx.component<Rigidbody>("ball").setVelocity(Vec3(5, 0, 0));
  fx.host().run(120);
  EXPECT_EQ(heard("ball"), (std::vector<std::string>{"enter zone", "exit zone"}));
  EXPECT_EQ(heard("zone"), (std::vector<std::string>{"enter ball", "exit ball"}));
}

TEST_F(MeshColliderTest, RaysHitTheTrianglesOnTheLayersAsked) {
  fx.load(scene(std::string(R"({ "id": "ground", "tag": "Ground", "layer": "Ground", "position": [0, -1, 0], "rotation": [0, 0, 10],
    "components": [ { "type": "MeshCollider", "model": "models/grid.glb" } ] })")));
  fx.host().run(1);
  RaycastHit hit;
  LayerMask ground{1u << 8}, zone{1u << 9};
  ASSERT_TRUE(raycast(fx.engine(), Vec3(2, 5, 0), Vec3(0, -1, 0), 20.0f, ground, hit));
  EXPECT_EQ(hit.object, &fx.object("ground"));
  // The grid turned 10 degrees about z: at x = 2 its surface is 2 tan(10°) above its centre.
  EXPECT_NEAR(hit.point.y, -1.0f + 2.0f * std::tan(glm::radians(10.0f)), 1e-3f);
  EXPECT_FALSE(raycast(fx.engine(), Vec3(2, 5, 0), Vec3(0, -1, 0), 20.0f, zone, hit));
  EXPECT_FALSE(raycast(fx.engine(), Vec3(12, 5, 0), Vec3(0, -1, 0), 20.0f, ground, hit)) << "past its edge";
}

TEST_F(MeshColliderTest, AScaledCopyCollidesAtItsScale) {
  fx.load(scene(R"({ "id": "ground", "scale": [0.5, 1, 0.5], "components": [ { "type": "MeshCollider", "model": "models/grid.glb" } ] },
    { "id": "near", "position": [4, 1, 0], "components": [ { "type": "Rigidbody" }, { "type": "SphereCollider", "radius": 0.5 } ] },
    { "id": "off", "position": [6, 1, 0], "components": [ { "type": "Rigidbody" }, { "type": "SphereCollider", "radius": 0.5 } ] })"));
  fx.host().run(60);
  EXPECT_NEAR(fx.object("near").position().y, 0.5f, 0.02f);
  EXPECT_LT(fx.object("off").position().y, -1.0f) << "the grid is 10 wide at half scale";
}

// Found by the model fuzzer: a mesh whose corners all meet has no hull (and no triangle): its
// collider has an empty shape, and the world steps on.
TEST_F(MeshColliderTest, AMeshOfOnePointHasAnEmptyShape) {
  writeModel(folder_, "point.glb", meshFile({Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(1, 1, 1)}, {0, 1, 2}));
  fx.load(scene(R"({ "id": "floor", "position": [0, -0.5, 0], "components": [ { "type": "BoxCollider", "size": [10, 1, 10] } ] },
    { "id": "dot", "position": [0, 1, 0], "components": [ { "type": "Rigidbody" }, { "type": "MeshCollider", "model": "models/point.glb" } ] },
    { "id": "flat", "components": [ { "type": "MeshCollider", "model": "models/point.glb" } ] })"));
  fx.host().run(50);
  EXPECT_LT(fx.object("dot").position().y, 0.0f) << "nothing to hold it";
}

}  // namespace
}  // namespace runner::test
