// The Bullet backend through the headless host: small scenes stepped one fixed step per frame
// (0.02 s frames, 0.02 s steps), with a behaviour that writes down every contact and trigger call.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "support/case_name.hpp"
#include "support/run_until.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

constexpr float kStep = 0.02f;

// Writes down each call as "frame kind other tag"; a missing other reads "-". On a contact or
// trigger beginning it may hide or destroy the other side, or the other side's top object.
class PhysicsProbe final : public Behaviour {
 public:
  enum Reaction : std::int32_t { kNothing, kHideOther, kDestroyOther, kHideOtherRoot, kDestroyOtherRoot };
  static constexpr std::array<const char*, 5> kReactions{"Nothing", "HideOther", "DestroyOther",
                                                         "HideOtherRoot", "DestroyOtherRoot"};

  static void describe(Describe<PhysicsProbe>& d) {
    d.type("PhysicsProbe");
    d.enumField<&PhysicsProbe::onBegin>("onBegin", kReactions);
  }

  void onContactBegin(const Contact& c) override {
    note("begin", c);
    react(c);
  }
  void onContactEnd(const Contact& c) override { note("end", c); }
  void onTriggerEnter(const Contact& c) override {
    note("enter", c);
    react(c);
  }
  void onTriggerStay(const Contact& c) override { note("stay", c); }
  void onTriggerExit(const Contact& c) override { note("exit", c); }

  std::int32_t onBegin = kNothing;
  std::vector<std::string> heard;

 private:
  void note(const char* kind, const Contact& c) {
    heard.push_back(std::to_string(time().frameCount) + " " + kind + " " +
                    (c.other != nullptr ? c.other->id() : std::string("-")) + " " + std::string(c.tag));
  }
  void react(const Contact& c) {
    if (c.other == nullptr || onBegin == kNothing) return;
    SceneObject* root = c.other;
    while (root->parent() != nullptr) root = root->parent();
    switch (onBegin) {
      case kHideOther: c.other->setActive(false); break;
      case kDestroyOther: destroy(c.other); break;
      case kHideOtherRoot: root->setActive(false); break;
      case kDestroyOtherRoot: destroy(root); break;
      default: break;
    }
  }
};

HostOptions stepPerFrame() {
  HostOptions o = SceneFixture::defaultOptions();
  o.frameTime = kStep;
  return o;
}

// A scene of `objects` (JSON object entries) with 0.02 s steps and two named layers.
std::string scene(const std::string& objects, const char* gravity = "[0, -9.81, 0]") {
  return std::string(R"({ "settings": { "fixedStep": 0.02, "gravity": )") + gravity +
         R"(, "layers": { "8": "Ground", "9": "Zone" } }, "objects": [ )" + objects + " ] }";
}

class PhysicsTest : public testing::Test {
 protected:
  PhysicsTest() : fx(stepPerFrame()) { fx.types.add<PhysicsProbe>(); }

  std::vector<std::string>& heard(const std::string& id) { return fx.component<PhysicsProbe>(id).heard; }
  Rigidbody& body(const std::string& id) { return fx.component<Rigidbody>(id); }
  void run(int frames) { fx.host().run(frames); }
  std::int64_t frame() { return fx.engine().time().frameCount; }
  static std::string at(std::int64_t f, const std::string& rest) { return std::to_string(f) + " " + rest; }

  SceneFixture fx;
};

const char* const kGround =
    R"({ "id": "ground", "tag": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
         "components": [ { "type": "BoxCollider", "size": [10, 1, 10] }, { "type": "PhysicsProbe" } ] })";

// --- Solid contacts ------------------------------------------------------------------------------

TEST_F(PhysicsTest, DroppedBodyBeginsOneContactAndEndsItWhenItLeaves) {
  fx.load(scene(std::string(kGround) + R"(,
    { "id": "ball", "tag": "Player", "position": [0, 1, 0], "components": [
      { "type": "Rigidbody" }, { "type": "SphereCollider", "radius": 0.5 }, { "type": "PhysicsProbe" } ] })"));
  std::int64_t landed = 0;
  runUntil(fx.host(), [&] { return !heard("ball").empty(); }, 60 - frame());
  landed = frame();
  // A fall of half a metre takes about 0.32 s; the contact begins as the sphere reaches the box.
  EXPECT_NEAR(static_cast<float>(landed) * kStep, 0.32f, 0.06f);
  EXPECT_LT(fx.object("ball").position().y, 0.55f);
  run(40);
  EXPECT_EQ(heard("ball"), (std::vector<std::string>{at(landed, "begin ground Ground")}));
  EXPECT_EQ(heard("ground"), (std::vector<std::string>{at(landed, "begin ball Player")}));
  EXPECT_NEAR(fx.object("ball").position().y, 0.5f, 0.02f);

  // Lifted clear by code: the very next step sees it gone, on both sides.
  fx.object("ball").setPosition(Vec3(0, 3, 0));
  run(1);
  EXPECT_EQ(heard("ball").back(), at(frame(), "end ground Ground"));
  EXPECT_EQ(heard("ground").back(), at(frame(), "end ball Player"));
  run(5);
  EXPECT_EQ(heard("ball").size(), 2u);
}

// A body that cannot turn slides off an edge upright; one that can tips over.
TEST_F(PhysicsTest, FrozenRotationKeepsABodyUprightOverAnEdge) {
  for (const bool frozen : {true, false}) {
    SCOPED_TRACE(frozen ? "frozen" : "free");
    const std::string freeze = frozen ? R"(, "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true)" : "";
    fx.load(scene(R"({ "id": "ledge", "position": [-5, -0.5, 0], "components": [
          { "type": "BoxCollider", "size": [10, 1, 10], "friction": 1 } ] },
        { "id": "runner", "position": [0.3, 1.05, 0], "components": [
          { "type": "Rigidbody", "friction": 1)" + freeze + R"( },
          { "type": "CapsuleCollider", "radius": 0.5, "height": 2 } ] })"));
    run(60);
    const Quat r = fx.object("runner").rotation();
    if (frozen) {
      EXPECT_EQ(r, identityRotation());
    } else {
      EXPECT_LT(std::abs(r.w), 0.99f);  // turned by more than about 16 degrees
    }
  }
}

// A character-like body dropped 10 cm onto the ground and left standing there: its contact begins
// once and never lapses, and it stays at the height it settled at. The bodies differ in how their
// colliders sit on the body's object.
struct RestingCase {
  const char* name;
  std::string body;  // the "runner" object's position and components
  float height;      // where the runner's object comes to rest
  // Each probe object and the others it hears begin touching it, in order, in the landing step.
  std::vector<std::pair<const char*, std::vector<const char*>>> begins;
  const char* ground = kGround;  // what it stands on
};

void PrintTo(const RestingCase& c, std::ostream* os) { *os << c.name; }

class RestingTest : public PhysicsTest, public testing::WithParamInterface<RestingCase> {};

TEST_P(RestingTest, ContactBeginsOnceAndHoldsForTwoThousandSteps) {
  const RestingCase& c = GetParam();
  fx.load(scene(std::string(c.ground) + R"(, { "id": "runner", "tag": "Player", )" + c.body + " }"));
  runUntil(fx.host(), [&] { return !heard("ground").empty(); }, 60 - frame());
  const std::int64_t landed = frame();
  ASSERT_LT(landed, 60);
  run(20);  // settled
  const float rest = fx.object("runner").position().y;
  EXPECT_NEAR(rest, c.height, 1e-3f);
  float lowest = rest, highest = rest;
  for (int f = 0; f < 2000; ++f) {
    run(1);
    lowest = std::min(lowest, fx.object("runner").position().y);
    highest = std::max(highest, fx.object("runner").position().y);
  }
  // A lapse shows as a drop of one free-fall step (a few millimetres), an end and a new begin.
  EXPECT_GT(lowest, rest - 1e-4f);
  EXPECT_LT(highest, rest + 1e-4f);
  for (const auto& [listener, others] : c.begins) {
    SCOPED_TRACE(listener);
    std::vector<std::string> expected;
    for (const char* other : others)
      expected.push_back(at(landed, std::string("begin ") + other + (std::strcmp(other, "ground") == 0 ? " Ground" : " Player")));
    EXPECT_EQ(heard(listener), expected);
  }
}

constexpr const char* kUpright = R"("type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true)";

INSTANTIATE_TEST_SUITE_P(
    Physics, RestingTest,
    testing::Values(
        RestingCase{"CentredCapsule",
                    R"("position": [0, 1.1, 0], "components": [ {)" + std::string(kUpright) + R"(},
                         { "type": "CapsuleCollider", "radius": 0.5, "height": 2 }, { "type": "PhysicsProbe" } ])",
                    1.0f, {{"runner", {"ground"}}, {"ground", {"runner"}}}},
        RestingCase{"CapsuleWithACentre",
                    R"("position": [0, 0.1, 0], "components": [ {)" + std::string(kUpright) + R"(},
                         { "type": "CapsuleCollider", "radius": 0.5, "height": 2, "center": [0, 1, 0] },
                         { "type": "PhysicsProbe" } ])",
                    0.0f, {{"runner", {"ground"}}, {"ground", {"runner"}}}},
        RestingCase{"BoxWithACentre",
                    R"("position": [0, 0.1, 0], "components": [ {)" + std::string(kUpright) + R"(},
                         { "type": "BoxCollider", "size": [0.8, 1, 0.6], "center": [0, 0.5, 0] },
                         { "type": "PhysicsProbe" } ])",
                    0.0f, {{"runner", {"ground"}}, {"ground", {"runner"}}}},
        // A real compound: a capsule on the body and a second foot on a child, both on the ground.
        // The foot also speaks for its body.
        RestingCase{"TwoCollidersOnTheGround",
                    R"("position": [0, 0.1, 0], "components": [ {)" + std::string(kUpright) + R"(},
                         { "type": "CapsuleCollider", "radius": 0.5, "height": 2, "center": [0, 1, 0] },
                         { "type": "PhysicsProbe" } ],
                       "children": [ { "id": "foot", "tag": "Player", "position": [0, 0, 1], "components": [
                         { "type": "SphereCollider", "radius": 0.25, "center": [0, 0.25, 0] }, { "type": "PhysicsProbe" } ] } ])",
                    0.0f, {{"runner", {"ground", "ground"}}, {"foot", {"ground"}}, {"ground", {"runner", "foot"}}}},
        // Two compounds: the same body on a kinematic platform with a second box below it.
        RestingCase{"TwoCollidersOnACompoundPlatform",
                    R"("position": [0, 0.1, 0], "components": [ {)" + std::string(kUpright) + R"(},
                         { "type": "CapsuleCollider", "radius": 0.5, "height": 2, "center": [0, 1, 0] },
                         { "type": "PhysicsProbe" } ],
                       "children": [ { "id": "foot", "tag": "Player", "position": [0, 0, 1], "components": [
                         { "type": "SphereCollider", "radius": 0.25, "center": [0, 0.25, 0] }, { "type": "PhysicsProbe" } ] } ])",
                    0.0f, {{"runner", {"ground", "ground"}}, {"foot", {"ground"}}, {"ground", {"runner", "foot"}}},
                    R"({ "id": "ground", "tag": "Ground", "layer": "Ground", "position": [0, -0.5, 0], "components": [
                         { "type": "Rigidbody", "isKinematic": true }, { "type": "BoxCollider", "size": [10, 1, 10] },
                         { "type": "PhysicsProbe" } ],
                       "children": [ { "id": "keel", "position": [0, -1, 0], "components": [ { "type": "BoxCollider" } ] } ] })"}),
    CaseName());

// --- Triggers ------------------------------------------------------------------------------------

// A sphere of radius 0.25 crosses a 1 m box at the origin along z at 5 m/s, from z = -2: the pose
// before step k is z = -2 + 0.1 (k - 1), so it first overlaps before step 14 (z = -0.7) and is
// first clear again before step 29 (z = 0.8).
struct TriggerCase {
  const char* name;
  const char* objects;
  bool movedByCode;                     // a kinematic mover placed by code before every frame
  std::vector<std::array<const char*, 2>> listeners;  // probe object → the other side it hears
};

class TriggerTest : public PhysicsTest, public testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerTest, EntersOnceStaysEachStepAndLeavesOnce) {
  const TriggerCase& c = GetParam();
  fx.load(scene(c.objects, "[0, 0, 0]"));
  if (!c.movedByCode) body("mover").setVelocity(Vec3(0, 0, 5));
  for (int f = 1; f <= 40; ++f) {
    if (c.movedByCode) fx.object("mover").setPosition(Vec3(0, 0, -2.0f + 0.1f * static_cast<float>(f - 1)));
    run(1);
  }
  for (const auto& [listener, other] : c.listeners) {
    SCOPED_TRACE(listener);
    std::vector<std::string> expected{at(14, std::string("enter ") + other + " Untagged")};
    for (int f = 15; f <= 28; ++f) expected.push_back(at(f, std::string("stay ") + other + " Untagged"));
    expected.push_back(at(29, std::string("exit ") + other + " Untagged"));
    EXPECT_EQ(heard(listener), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Physics, TriggerTest,
    testing::Values(
        TriggerCase{"BodyThroughStaticTrigger",
                    R"({ "id": "zone", "components": [ { "type": "BoxCollider", "isTrigger": true }, { "type": "PhysicsProbe" } ] },
                       { "id": "mover", "position": [0, 0, -2], "components": [ { "type": "Rigidbody" },
                         { "type": "CapsuleCollider", "radius": 0.25, "height": 0.5, "direction": "X" }, { "type": "PhysicsProbe" } ] })",
                    false, {{"zone", "mover"}, {"mover", "zone"}}},
        TriggerCase{"TriggerOnAChildOfABodyOverScenery",
                    R"({ "id": "block", "components": [ { "type": "BoxCollider" }, { "type": "PhysicsProbe" } ] },
                       { "id": "mover", "position": [0, 0, -2], "components": [ { "type": "Rigidbody" }, { "type": "PhysicsProbe" } ],
                         "children": [ { "id": "sensor", "components": [
                           { "type": "SphereCollider", "radius": 0.25, "isTrigger": true }, { "type": "PhysicsProbe" } ] } ] })",
                    false, {{"block", "sensor"}, {"sensor", "block"}, {"mover", "block"}}},
        TriggerCase{"KinematicBodyPlacedByCode",
                    R"({ "id": "zone", "components": [ { "type": "BoxCollider", "isTrigger": true }, { "type": "PhysicsProbe" } ] },
                       { "id": "mover", "position": [0, 0, -2], "components": [ { "type": "Rigidbody", "isKinematic": true },
                         { "type": "SphereCollider", "radius": 0.25 }, { "type": "PhysicsProbe" } ] })",
                    true, {{"zone", "mover"}, {"mover", "zone"}}}),
    CaseName());

// --- Ray casts -----------------------------------------------------------------------------------

constexpr std::uint32_t kDefault = 1u << 0, kGroundLayer = 1u << 8, kZone = 1u << 9, kAll = ~0u;

struct RayCase {
  const char* name;
  Vec3 origin, direction;
  float maxDistance;
  std::uint32_t mask;
  const char* expected;  // the object hit, or "" for none
  float distance;
};

class RaycastTest : public PhysicsTest, public testing::WithParamInterface<RayCase> {};

TEST_P(RaycastTest, FindsTheNearestHitOnTheMaskWithinReach) {
  const RayCase& c = GetParam();
  // Along +z from the origin: a trigger at 1.5, a Ground box at 4.5, a Default box at 9.5. At
  // x = 3, a kinematic cart (Ground) with a child bumper (Zone) one metre ahead of it.
  fx.load(scene(R"(
    { "id": "zone", "layer": "Zone", "position": [0, 0, 2], "components": [ { "type": "BoxCollider", "isTrigger": true } ] },
    { "id": "wall", "layer": "Ground", "position": [0, 0, 5], "components": [ { "type": "BoxCollider" } ] },
    { "id": "far", "position": [0, 0, 10], "components": [ { "type": "BoxCollider" } ] },
    { "id": "cart", "layer": "Ground", "position": [3, 0, 0], "components": [
      { "type": "Rigidbody", "isKinematic": true }, { "type": "BoxCollider" } ],
      "children": [ { "id": "bumper", "layer": "Zone", "position": [0, 0, 1], "components": [ { "type": "BoxCollider" } ] } ] })"));
  run(1);
  RaycastHit hit;
  const bool found = raycast(fx.engine(), c.origin, c.direction, c.maxDistance, LayerMask{c.mask}, hit);
  if (c.expected[0] == '\0') {
    EXPECT_FALSE(found) << (hit.object != nullptr ? hit.object->id() : "");
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(hit.object->id(), c.expected);
  ASSERT_NE(hit.collider, nullptr);
  EXPECT_EQ(&hit.collider->object(), hit.object);
  EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
  const Vec3 expectedPoint = c.origin + glm::normalize(c.direction) * c.distance;
  EXPECT_NEAR(distance(hit.point, expectedPoint), 0.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, RaycastTest,
    testing::Values(RayCase{"TriggersAreHit", {0, 0, 0}, {0, 0, 1}, 100, kAll, "zone", 1.5f},
                    RayCase{"LayerLeftOutIsSkipped", {0, 0, 0}, {0, 0, 1}, 100, kAll & ~kZone, "wall", 4.5f},
                    RayCase{"OnlyTheMasksLayer", {0, 0, 0}, {0, 0, 1}, 100, kDefault, "far", 9.5f},
                    RayCase{"StopsShortOfReach", {0, 0, 0}, {0, 0, 1}, 9.4f, kDefault, "", 0},
                    RayCase{"ReachesJustFarEnough", {0, 0, 0}, {0, 0, 1}, 9.6f, kDefault, "far", 9.5f},
                    RayCase{"DirectionLengthDoesNotMatter", {0, 0, 0}, {0, 0, 2}, 100, kGroundLayer, "wall", 4.5f},
                    RayCase{"NothingBehind", {0, 0, 0}, {0, 0, -1}, 100, kAll, "", 0},
                    RayCase{"EmptyMaskHitsNothing", {0, 0, 0}, {0, 0, 1}, 100, 0, "", 0},
                    RayCase{"ChildColliderOfABody", {3, 0, 5}, {0, 0, -1}, 100, kAll, "bumper", 3.5f},
                    RayCase{"BodysOwnColliderBehindAMaskedChild", {3, 0, 5}, {0, 0, -1}, 100, kAll & ~kZone, "cart", 4.5f}),
    CaseName());

// --- Positions, velocities and forces ------------------------------------------------------------

TEST_F(PhysicsTest, PositionWrittenByCodeIsSeenByTheNextStepAndKeepsTheVelocity) {
  fx.load(scene(R"(
    { "id": "zone", "position": [5, 0, 0], "components": [ { "type": "BoxCollider", "isTrigger": true } ] },
    { "id": "ball", "components": [ { "type": "Rigidbody", "useGravity": false },
      { "type": "SphereCollider", "radius": 0.25 }, { "type": "PhysicsProbe" } ] })"));
  body("ball").setVelocity(Vec3(0, 0, 1));
  run(3);
  fx.object("ball").setPosition(Vec3(5, 0, 0));
  run(1);
  EXPECT_EQ(heard("ball"), (std::vector<std::string>{at(4, "enter zone Untagged")}));
  EXPECT_EQ(fx.object("ball").position(), Vec3(5, 0, 1.0f * kStep));
  EXPECT_EQ(body("ball").velocity(), Vec3(0, 0, 1));
}

// A body whose one collider sits 2 m ahead of its object (+z), with a trigger on a child 2 m
// behind it: the object, its collider and the trigger stay that far apart through a step, a
// move by code and a change of the collider's centre.
TEST_F(PhysicsTest, ColliderWithACentreStaysThatFarFromItsObject) {
  fx.load(scene(R"(
    { "id": "zone", "position": [3, 0, -2], "components": [ { "type": "BoxCollider", "isTrigger": true } ] },
    { "id": "ball", "components": [ { "type": "Rigidbody", "useGravity": false },
      { "type": "SphereCollider", "radius": 0.5, "center": [0, 0, 2] }, { "type": "PhysicsProbe" } ],
      "children": [ { "id": "sensor", "position": [0, 0, -2], "components": [
        { "type": "SphereCollider", "radius": 0.25, "isTrigger": true } ] } ] })"));
  const auto hitFrom = [&](Vec3 origin) {
    RaycastHit hit;
    return raycast(fx.engine(), origin, Vec3(0, 0, -1), 100, LayerMask{kAll}, hit) && hit.object->id() == "ball"
               ? hit.distance
               : -1.0f;
  };
  body("ball").setVelocity(Vec3(0, 1, 0));
  run(1);
  EXPECT_EQ(fx.object("ball").position(), Vec3(0, 1.0f * kStep, 0));
  EXPECT_NEAR(hitFrom(Vec3(0, kStep, 5)), 2.5f, 1e-5f);

  fx.object("ball").setPosition(Vec3(3, 0, 0));
  run(1);
  EXPECT_EQ(heard("ball"), (std::vector<std::string>{at(2, "enter zone Untagged")}));
  EXPECT_EQ(fx.object("ball").position(), Vec3(3, 1.0f * kStep, 0));
  EXPECT_EQ(body("ball").velocity(), Vec3(0, 1, 0));
  EXPECT_NEAR(hitFrom(Vec3(3, kStep, 5)), 2.5f, 1e-5f);

  auto& sphere = fx.component<SphereCollider>("ball");
  sphere.center = Vec3(0, 0, 1);
  sphere.shapeChanged();
  EXPECT_EQ(fx.object("ball").position(), Vec3(3, 1.0f * kStep, 0));
  EXPECT_NEAR(hitFrom(Vec3(3, kStep, 5)), 3.5f, 1e-5f);
  run(1);
  EXPECT_NEAR(fx.object("ball").position().y, 2.0f * kStep, 1e-6f);
  // The trigger stays where its object is, whatever the collider's centre.
  EXPECT_EQ(heard("ball"), (std::vector<std::string>{at(2, "enter zone Untagged"), at(3, "stay zone Untagged")}));
}

struct ForceCase {
  float mass;
  Vec3 force;
};

class ForceTest : public PhysicsTest, public testing::WithParamInterface<ForceCase> {};

TEST_P(ForceTest, ChangesTheVelocityByForceTimesStepOverMassInOneStepOnly) {
  const ForceCase& c = GetParam();
  fx.load(scene(R"({ "id": "crate", "components": [ { "type": "Rigidbody", "useGravity": false, "mass": )" +
                std::to_string(c.mass) + R"( }, { "type": "BoxCollider" } ] })"));
  run(1);
  body("crate").addForce(c.force);
  run(1);
  const Vec3 expected = c.force * kStep / c.mass;
  const Vec3 once = body("crate").velocity();
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(once[axis], expected[axis], 1e-6f) << axis;
  run(3);
  EXPECT_EQ(body("crate").velocity(), once);
}

INSTANTIATE_TEST_SUITE_P(Physics, ForceTest,
                         testing::Values(ForceCase{1.0f, {0, 0, 10}}, ForceCase{4.0f, {2, -3, 0.5f}},
                                         ForceCase{0.5f, {0, 1, 0}}),
                         [](const testing::TestParamInfo<ForceCase>& p) { return "Mass" + numberName(p.param.mass); });

TEST_F(PhysicsTest, SettingTheVelocityReplacesAllThreeAxes) {
  fx.load(scene(R"({ "id": "ball", "position": [0, 10, 0], "components": [ { "type": "Rigidbody" },
                     { "type": "SphereCollider", "radius": 0.5 } ] })"));
  body("ball").setVelocity(Vec3(2, 0, -1));
  run(10);
  ASSERT_LT(body("ball").velocity().y, -1.0f);
  body("ball").setVelocity(Vec3(0, 0, 3));
  EXPECT_EQ(body("ball").velocity(), Vec3(0, 0, 3));
  const Vec3 before = fx.object("ball").position();
  body("ball").useGravity = false;
  body("ball").settingsChanged();
  run(1);
  EXPECT_EQ(body("ball").velocity(), Vec3(0, 0, 3));
  EXPECT_EQ(fx.object("ball").position(), before + Vec3(0, 0, 3.0f * kStep));
}

// A body driven past the largest float: the step's infinite pose is refused and said once in the
// log, and the body starts again at rest from its last finite place. An infinite velocity set by
// code is refused the same way.
TEST_F(PhysicsTest, ABodyThatRunsAwayStaysFiniteAndIsAnErrorInTheLog) {
  fx.load(scene(R"({ "id": "ball", "components": [ { "type": "Rigidbody", "useGravity": false },
                     { "type": "SphereCollider", "radius": 0.5 } ] })"));
  body("ball").setVelocity(Vec3(0, 0, 3e38f));
  for (int i = 0; i < 120; ++i) {
    run(1);
    const Vec3 p = fx.object("ball").position();
    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << frame();
  }
  EXPECT_GT(fx.object("ball").position().z, 1e38f);
  EXPECT_EQ(body("ball").velocity(), Vec3(0.0f));
  body("ball").setVelocity(Vec3(0, std::numeric_limits<float>::infinity(), 0));
  EXPECT_EQ(body("ball").velocity(), Vec3(0.0f));
  const auto& lines = fx.host().logLines();
  EXPECT_EQ(lines.count(LogLevel::Error), 1);
  EXPECT_EQ(lines.count("object \"ball\": a non-finite position from the physics was refused"), 1);
}

// Two hundred boxes made in one place in one frame would make 19,900 overlapping pairs: the world
// takes those that keep it within its budget, in the order they were made, and refuses the rest
// with one error line. A refused box stays where it was made, through gravity and rays alike;
// the boxes taken fall and spread as ever.
TEST_F(PhysicsTest, BodiesMadePastThePairBudgetAreRefusedAndHeldStill) {
  // The scene's template list closes where its object list would.
  fx.load(scene(std::string(kGround) + R"( ], "templates": [ { "id": "box",
      "components": [ { "type": "Rigidbody" }, { "type": "BoxCollider" } ] } )"));
  const ObjectTemplate& box = *fx.engine().activeScene()->templates.at("box");
  const Vec3 made(0, 3, 0);
  std::vector<SceneObject*> boxes;
  for (int i = 0; i < 200; ++i) boxes.push_back(&fx.engine().instantiate(box, made, identityRotation(), nullptr));
  run(30);
  // n boxes piled make n (n - 1) / 2 pairs: 128 of them stay within 8,192.
  const int taken = 128;
  int still = 0;
  for (int i = 0; i < 200; ++i) {
    const bool atRest = boxes[static_cast<std::size_t>(i)]->position() == made;
    EXPECT_EQ(atRest, i >= taken) << "box " << i;
    still += atRest;
  }
  EXPECT_EQ(still, 200 - taken);
  const auto& lines = fx.host().logLines();
  EXPECT_EQ(lines.count("physics: 72 bodies or colliders made since the last step refused, the first on object \"box#"), 1);
  EXPECT_EQ(lines.count(LogLevel::Error), 1);
  // With the boxes taken gone, a ray down through the place where the refused ones hang meets the
  // ground, not them.
  for (int i = 0; i < taken; ++i) fx.engine().destroy(boxes[static_cast<std::size_t>(i)]);
  run(1);
  RaycastHit hit;
  ASSERT_TRUE(raycast(fx.engine(), Vec3(0, 10, 0), Vec3(0, -1, 0), 20.0f, LayerMask{~0u}, hit));
  EXPECT_EQ(hit.object, &fx.object("ground"));
}

// One step from a known velocity: the scene's gravity, drag and frozen axes act on it.
struct OneStepCase {
  const char* name;
  const char* gravity;
  const char* bodyFields;  // spliced into the Rigidbody
  Vec3 start, expected;
};

class OneStepTest : public PhysicsTest, public testing::WithParamInterface<OneStepCase> {};

TEST_P(OneStepTest, VelocityAfterOneStep) {
  const OneStepCase& c = GetParam();
  fx.load(scene(std::string(R"({ "id": "ball", "components": [ { "type": "Rigidbody")") + c.bodyFields +
                    R"( }, { "type": "SphereCollider" } ] })",
                c.gravity));
  body("ball").setVelocity(c.start);
  const Vec3 before = fx.object("ball").position();
  run(1);
  const Vec3 v = body("ball").velocity();
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(v[axis], c.expected[axis], 1e-5f) << axis;
  const Vec3 moved = fx.object("ball").position() - before;
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(moved[axis], v[axis] * kStep, 1e-6f) << axis;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, OneStepTest,
    testing::Values(OneStepCase{"SceneGravity", "[0, -4, 1]", "", {0, 0, 0}, {0, -0.08f, 0.02f}},
                    OneStepCase{"GravityOff", "[0, -4, 1]", R"(, "useGravity": false)", {1, 2, 3}, {1, 2, 3}},
                    OneStepCase{"DragTakesDragTimesStepOff", "[0, 0, 0]", R"(, "drag": 2)", {0, 0, 10}, {0, 0, 9.6f}},
                    OneStepCase{"FrozenAxisStaysPut", "[0, -9.81, 0]", R"(, "freezePositionY": true)", {1, 5, 0}, {1, 0, 0}}),
    CaseName());

TEST_F(PhysicsTest, SceneryMovedOrResizedByCodeIsWhereTheRaysFindIt) {
  fx.load(scene(R"({ "id": "wall", "position": [0, 0, 5], "components": [ { "type": "BoxCollider" } ] })"));
  run(1);
  RaycastHit hit;
  const auto along = [&] { return raycast(fx.engine(), Vec3(0), Vec3(0, 0, 1), 100, LayerMask{kAll}, hit) ? hit.distance : -1.0f; };
  EXPECT_NEAR(along(), 4.5f, 1e-3f);
  fx.object("wall").setPosition(Vec3(0, 0, 7));
  run(1);
  EXPECT_NEAR(along(), 6.5f, 1e-3f);
  auto& box = fx.component<BoxCollider>("wall");
  box.size = Vec3(1, 1, 3);
  box.shapeChanged();
  EXPECT_NEAR(along(), 5.5f, 1e-3f);
  fx.object("wall").setLocalScale(Vec3(1, 1, 2));
  run(1);
  EXPECT_NEAR(along(), 4.0f, 1e-3f);
}

// A scene load's worth of scenery: the broadphase's tree of it is rebuilt once it has settled
// (two steps in), and every piece is found by a ray before and after.
TEST_F(PhysicsTest, RaysFindEveryPieceOfALargeSceneryBeforeAndAfterItSettles) {
  std::string objects;
  for (int i = 0; i < 200; ++i)
    objects += std::string(i ? "," : "") + R"({ "id": "piece)" + std::to_string(i) + R"(", "position": [)" +
               std::to_string(2 * (i % 20)) + ", 0, " + std::to_string(5 + 3 * (i / 20)) +
               R"(], "components": [ { "type": "BoxCollider" } ] })";
  fx.load(scene(objects));
  for (int frames : {0, 5}) {
    run(frames);
    for (int column = 0; column < 20; ++column) {
      RaycastHit hit;
      ASSERT_TRUE(raycast(fx.engine(), Vec3(2.0f * static_cast<float>(column), 0, 0), Vec3(0, 0, 1), 100,
                          LayerMask{kAll}, hit));
      EXPECT_EQ(hit.object->id(), "piece" + std::to_string(column));
      EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    }
  }
}

// --- Colliders that leave while touching -----------------------------------------------------------

// A body "ball" rests on the ground with its collider on a child "foot" (tag Player). Then the
// foot or the whole ball is hidden or destroyed: by the test between frames, or by the ground's
// handler as the contact begins.
struct RemovalCase {
  const char* name;
  const char* target;                  // "foot" or "ball"
  PhysicsProbe::Reaction how;          // what the ground's handler or the test does
  bool fromHandler;
  const char* otherInEnd;              // the other side the ground's end names
};

class RemovalTest : public PhysicsTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, OtherSideHearsTheEndInTheNextStep) {
  const RemovalCase& c = GetParam();
  const std::string reaction = c.fromHandler ? PhysicsProbe::kReactions[c.how] : "Nothing";
  fx.load(scene(R"({ "id": "ground", "tag": "Ground", "position": [0, -0.5, 0], "components": [
        { "type": "BoxCollider", "size": [10, 1, 10] }, { "type": "PhysicsProbe", "onBegin": ")" + reaction + R"(" } ] },
      { "id": "ball", "position": [0, 0.75, 0], "components": [ { "type": "Rigidbody" }, { "type": "PhysicsProbe" } ],
        "children": [ { "id": "foot", "tag": "Player", "components": [
          { "type": "SphereCollider", "radius": 0.5 }, { "type": "PhysicsProbe" } ] } ] })"));
  runUntil(fx.host(), [&] { return !heard("ground").empty(); }, 60 - frame());
  ASSERT_EQ(heard("ground").size(), 1u);
  const std::int64_t begun = frame();
  EXPECT_EQ(heard("ground")[0], at(begun, "begin foot Player"));
  std::int64_t removedBefore = begun + 1;
  if (!c.fromHandler) {
    run(20);
    SceneObject& target = fx.object(c.target);
    const bool hide = c.how == PhysicsProbe::kHideOther || c.how == PhysicsProbe::kHideOtherRoot;
    if (hide) {
      target.setActive(false);
    } else {
      fx.engine().destroy(&target);
    }
    removedBefore = frame() + 1;
    if (!hide) run(1);  // destruction takes effect at the end of the frame
  }
  // Both the foot and the ball took part in one contact; if gone, they hear nothing more.
  std::vector<std::string> foot, ball;
  if (SceneObject* o = fx.engine().findObject("foot")) foot = o->getComponent<PhysicsProbe>()->heard;
  if (SceneObject* o = fx.engine().findObject("ball")) ball = o->getComponent<PhysicsProbe>()->heard;
  run(10);
  if (SceneObject* o = fx.engine().findObject("foot")) {
    EXPECT_EQ(o->getComponent<PhysicsProbe>()->heard, foot);
  }
  if (SceneObject* o = fx.engine().findObject("ball")) {
    EXPECT_EQ(o->getComponent<PhysicsProbe>()->heard, ball);
  }
  for (const auto& line : foot) EXPECT_EQ(line.find("end"), std::string::npos) << line;
  for (const auto& line : ball) EXPECT_EQ(line.find("end"), std::string::npos) << line;

  const std::int64_t endFrame = c.fromHandler || c.how == PhysicsProbe::kHideOther || c.how == PhysicsProbe::kHideOtherRoot
                                    ? removedBefore
                                    : removedBefore + 1;
  EXPECT_EQ(heard("ground"), (std::vector<std::string>{at(begun, "begin foot Player"),
                                                       at(endFrame, std::string("end ") + c.otherInEnd + " Player")}));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, RemovalTest,
    testing::Values(RemovalCase{"HideChildCollider", "foot", PhysicsProbe::kHideOther, false, "foot"},
                    RemovalCase{"HideBody", "ball", PhysicsProbe::kHideOtherRoot, false, "foot"},
                    RemovalCase{"DestroyChildCollider", "foot", PhysicsProbe::kDestroyOther, false, "-"},
                    RemovalCase{"DestroyBody", "ball", PhysicsProbe::kDestroyOtherRoot, false, "-"},
                    RemovalCase{"HideChildColliderInHandler", "foot", PhysicsProbe::kHideOther, true, "foot"},
                    RemovalCase{"HideBodyInHandler", "ball", PhysicsProbe::kHideOtherRoot, true, "foot"},
                    RemovalCase{"DestroyChildColliderInHandler", "foot", PhysicsProbe::kDestroyOther, true, "-"},
                    RemovalCase{"DestroyBodyInHandler", "ball", PhysicsProbe::kDestroyOtherRoot, true, "-"}),
    CaseName());

// --- Determinism ---------------------------------------------------------------------------------

std::string bits(float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  char text[12];
  std::snprintf(text, sizeof text, "%08x ", u);
  return text;
}

// Tumbling crates on a floor with a trigger: every event and every pose, bit for bit.
std::string tumblingRun() {
  SceneFixture fx(stepPerFrame());
  fx.types.add<PhysicsProbe>();
  std::string objects = std::string(kGround) + R"(,
    { "id": "zone", "position": [0, 0.5, 0], "components": [ { "type": "BoxCollider", "size": [3, 1, 3], "isTrigger": true },
      { "type": "PhysicsProbe" } ] })";
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    objects += R"(, { "id": "crate)" + n + R"(", "position": [)" + std::to_string(0.3 * i - 0.8) + ", " +
               std::to_string(1.0 + 1.1 * i) + R"(, 0.2], "rotation": [)" + std::to_string(17 * i) + ", " +
               std::to_string(31 * i) + R"(, 11], "components": [ { "type": "Rigidbody", "friction": 0.5, "bounciness": 0.3 },
                 { "type": "BoxCollider", "size": [0.6, 0.4, 0.8] }, { "type": "PhysicsProbe" } ] })";
  }
  fx.load(scene(objects));
  std::string out;
  for (int f = 0; f < 150; ++f) {
    fx.host().runFrame();
    for (int i = 0; i < 6; ++i) {
      const SceneObject& o = fx.object("crate" + std::to_string(i));
      for (float v : {o.position().x, o.position().y, o.position().z, o.rotation().x, o.rotation().w}) out += bits(v);
    }
    out += "\n";
  }
  for (const char* id : {"ground", "zone", "crate0", "crate3", "crate5"})
    for (const std::string& line : fx.component<PhysicsProbe>(id).heard) out += std::string(id) + ": " + line + "\n";
  return out;
}

TEST(PhysicsDeterminism, TwoRunsGiveIdenticalEventsAndPoses) {
  const std::string first = tumblingRun();
  const std::string second = tumblingRun();
  EXPECT_NE(first.find("ground: "), std::string::npos);
  EXPECT_NE(first.find("zone: "), std::string::npos);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace runner::test

namespace runner::test {
namespace {

// A scene's worth of scenery at once (more than the broadphase files one at a time): a ball
// made before the tiles and one made after them both land on the tile below them, and a ray
// cast before the first step already sees the tiles.
TEST_F(PhysicsTest, ScenerySceneAtOnceMeetsBodiesMadeBeforeAndAfterIt) {
  const auto ball = [](const char* id, float z) {
    return std::string(R"({ "id": ")") + id + R"(", "position": [0, 1, )" + std::to_string(z) +
           R"(], "components": [ { "type": "Rigidbody" }, { "type": "SphereCollider", "radius": 0.4 },
             { "type": "PhysicsProbe" } ] })";
  };
  std::string objects = ball("early", 20.0f);
  for (int i = 0; i < 300; ++i)
    objects += R"(, { "id": "t)" + std::to_string(i) + R"(", "tag": "Ground", "position": [0, -0.5, )" +
               std::to_string(2 * i) + R"(], "components": [ { "type": "BoxCollider", "size": [2, 1, 2] } ] })";
  objects += "," + ball("late", 500.0f);
  fx.load(scene(objects));
  RaycastHit hit;
  ASSERT_TRUE(raycast(fx.engine(), Vec3(0, 5, 560), Vec3(0, -1, 0), 10, LayerMask{kAll}, hit));
  EXPECT_EQ(hit.object->id(), "t280");
  run(40);
  EXPECT_EQ(heard("early"), (std::vector<std::string>{at(18, "begin t10 Ground")}));
  EXPECT_EQ(heard("late"), (std::vector<std::string>{at(18, "begin t250 Ground")}));
  EXPECT_NEAR(fx.object("late").position().y, 0.4f, 0.02f);
}

}  // namespace
}  // namespace runner::test
