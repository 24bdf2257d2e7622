// Ground that holds: a capsule with frozen rotation (as the character) moved up a slope by code
// each frame, and dropped onto a floor, at the stage's frame time and fixed step (1/60 s both).
// Its lowest point never goes more than 5 cm below the surface under it, in the pose a physics
// step leaves and in the pose each frame ends with (after that frame's move by code, the one
// drawn), and the solid contacts it has are the ones it had before any correction: one
// begins with each piece it reaches and none ends while it stays on them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "support/run_until.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;

// Moves its object forward by `speed` each frame, as the character's run does, and first writes
// down where the last physics step left it (this is the scene's only frame step).
class SlopeRunner final : public Behaviour {
 public:
  float speed = 0.0f;
  static void describe(Describe<SlopeRunner>& d) {
    d.type("SlopeRunner");
    d.field<&SlopeRunner::speed>("speed");
  }
  void onUpdate() override {
    placed.push_back(object().position());
    Vec3 p = object().position();
    p.z += speed;
    object().setPosition(p);
  }
  void onContactBegin(const Contact& c) override { contacts.push_back(std::to_string(time().frameCount) + " begin " + c.other->id()); }
  void onContactEnd(const Contact& c) override { contacts.push_back(std::to_string(time().frameCount) + " end " + c.other->id()); }

  std::vector<Vec3> placed;  // the object's position at the start of each frame step
  std::vector<std::string> contacts;
};

HostOptions stageTiming() {
  HostOptions o = SceneFixture::defaultOptions();
  o.frameTime = 1.0f / 60.0f;
  return o;
}

std::string sceneOf(const std::string& objects) {
  return R"({ "settings": { "fixedStep": 0.016666668, "gravity": [0, -9.81, 0] }, "objects": [ )" + objects + " ] }";
}

// A ground box whose top face passes through its object's origin.
std::string groundPiece(const char* id, Vec3 at, float pitchDegrees, Vec3 scale) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                R"({ "id": "%s", "tag": "Ground", "position": [%g, %g, %g], "rotation": [%g, 0, 0],
    "scale": [%g, %g, %g], "components": [ { "type": "BoxCollider", "center": [0, -0.5, 0] } ] })",
                id, at.x, at.y, at.z, pitchDegrees, scale.x, scale.y, scale.z);
  return buf;
}

std::string character(Vec3 at, float speed) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                R"({ "id": "runner", "position": [%g, %g, %g], "components": [
    { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true,
      "friction": 0 },
    { "type": "CapsuleCollider", "radius": 0.5, "height": 2 }, { "type": "SlopeRunner", "speed": %g } ] })",
                at.x, at.y, at.z, speed);
  return buf;
}

struct SlopeCase {
  float degrees;
  float speed;  // per frame: the run's 0.8 and the dash's 1.6
};
void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.degrees << " degrees at " << c.speed; }

class SlopeHold : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(SlopeHold, CapsuleMovedUpByCodeStaysOnTheSurface) {
  const float rise = GetParam().degrees * kDegrees;
  const float length = 60.0f;
  SceneFixture fx(stageTiming());
  fx.types.add<SlopeRunner>();
  fx.load(sceneOf(groundPiece("flat", Vec3(0, 0, -10), 0, Vec3(20, 1, 20)) + "," +
                  groundPiece("slope", Vec3(0, 0.5f * length * std::sin(rise), 0.5f * length * std::cos(rise)),
                              -GetParam().degrees, Vec3(20, 2, length)) +
                  "," + character(Vec3(0, 1, -6), GetParam().speed)));
  const auto& runner = fx.component<SlopeRunner>("runner");
  // The pose the frame ends with, the one drawn (and traced): after the frame's move by code.
  std::vector<Vec3> drawn;
  fx.host().setAfterFrame([&] { drawn.push_back(fx.object("runner").position()); });
  const float end = 0.8f * length * std::cos(rise);
  runUntil(fx.host(), [&] { return !(fx.object("runner").position().z < end); }, 1000 - fx.engine().time().frameCount);
  ASSERT_LT(fx.engine().time().frameCount, 1000);

  // How far the capsule's lowest point is under the slope's surface (negative: above it).
  const auto depth = [&](Vec3 p) { return p.z * std::tan(rise) - (p.y - 1.0f); };
  float deepest = -1.0f, deepestDrawn = -1.0f;
  for (const Vec3& p : runner.placed)
    if (p.z >= 1.0f) deepest = std::max(deepest, depth(p));  // on the slope from here
  for (const Vec3& p : drawn)
    if (p.z >= 1.0f) deepestDrawn = std::max(deepestDrawn, depth(p));
  EXPECT_LE(deepest, 0.05f);
  EXPECT_GE(deepest, -0.05f) << "it should run on the slope, not above it";
  EXPECT_LE(deepestDrawn, 0.05f) << "the frame's own move into the slope is drawn";
  // One contact with each piece, in the order it reaches them; the flat one ends as it leaves.
  ASSERT_GE(runner.contacts.size(), 2u);
  EXPECT_NE(runner.contacts[0].find("begin flat"), std::string::npos);
  int slopeBegins = 0, slopeEnds = 0;
  for (const std::string& c : runner.contacts) {
    slopeBegins += c.find("begin slope") != std::string::npos ? 1 : 0;
    slopeEnds += c.find("end slope") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(slopeBegins, 1);
  EXPECT_EQ(slopeEnds, 0);
}

INSTANTIATE_TEST_SUITE_P(Slopes, SlopeHold,
                         ::testing::Values(SlopeCase{6, 0.8f}, SlopeCase{6, 1.6f}, SlopeCase{12, 0.8f},
                                           SlopeCase{12, 1.6f}, SlopeCase{20, 0.8f}, SlopeCase{20, 1.6f}),
                         [](const ::testing::TestParamInfo<SlopeCase>& c) {
                           return "Slope" + std::to_string(static_cast<int>(c.param.degrees)) + "At" +
                                  std::to_string(static_cast<int>(c.param.speed * 10.0f));
                         });

// A body dropped onto a floor whose top is at y = 0, its lowest point `lowest` below its object:
// never more than 5 cm into the floor, and within 1 cm from the third frame after touching down.
void expectLandingHolds(const std::vector<Vec3>& placed, float lowest) {
  std::size_t touchdown = placed.size();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const float depth = -(placed[i].y - lowest);
    if (touchdown == placed.size() && depth >= -0.01f) touchdown = i;
    EXPECT_LE(depth, 0.05f) << "frame " << i + 1;
    if (i >= touchdown + 3) {
      EXPECT_LE(depth, 0.01f) << "frame " << i + 1;
    }
  }
  EXPECT_LT(touchdown, placed.size()) << "it never landed";
}

class LandingHold : public ::testing::TestWithParam<float> {};

// Dropped from `height` (its lowest point over the floor): never more than 5 cm into the floor,
// back within 1 cm by the third frame after touching down, and one contact that holds.
TEST_P(LandingHold, CapsuleComesToRestOnTheFloor) {
  SceneFixture fx(stageTiming());
  fx.types.add<SlopeRunner>();
  fx.load(sceneOf(groundPiece("floor", Vec3(0), 0, Vec3(20, 1, 20)) + "," + character(Vec3(0, GetParam() + 1.0f, 0), 0)));
  fx.host().run(240);
  const auto& runner = fx.component<SlopeRunner>("runner");
  expectLandingHolds(runner.placed, 1.0f);
  EXPECT_EQ(runner.contacts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Heights, LandingHold, ::testing::Values(2.0f, 5.0f, 10.0f),
                         [](const ::testing::TestParamInfo<float>& c) {
                           return "From" + std::to_string(static_cast<int>(c.param));
                         });

// A body of two parts (a capsule, and a ball on a child object 1 below its centre, whose lowest
// point is the body's) dropped from 10 over the floor: its parts are pushed out as one.
TEST(CompoundLandingHold, BodyOfTwoPartsComesToRestOnTheFloor) {
  SceneFixture fx(stageTiming());
  fx.types.add<SlopeRunner>();
  fx.load(sceneOf(groundPiece("floor", Vec3(0), 0, Vec3(20, 1, 20)) + R"(,
    { "id": "runner", "position": [0, 11.3, 0], "components": [
      { "type": "Rigidbody", "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
      { "type": "CapsuleCollider", "radius": 0.5, "height": 2 }, { "type": "SlopeRunner" } ],
      "children": [ { "id": "foot", "position": [0, -1, 0], "components": [
        { "type": "SphereCollider", "radius": 0.3 } ] } ] })"));
  fx.host().run(240);
  const auto& runner = fx.component<SlopeRunner>("runner");
  expectLandingHolds(runner.placed, 1.3f);
  EXPECT_NEAR(runner.placed.back().y, 1.3f, 0.01f);
}

}  // namespace
}  // namespace runner::test
