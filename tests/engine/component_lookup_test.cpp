// Components are found by their described types: a lookup of a type finds a component of that
// type or of one described as deriving from it, however far down, and nothing else.
#include <gtest/gtest.h>

#include "engine/physics.hpp"
#include "engine/reflect.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

class Gauge : public Behaviour {
 public:
  float reading = 0.0f;
  static void describe(Describe<Gauge>& d) {
    d.type("Gauge");
    d.field<&Gauge::reading>("reading");
  }
};

class Dial : public Gauge {
 public:
  static void describe(Describe<Dial>& d) {
    d.inherit<Gauge>();
    d.type("Dial");
  }
};

class FineDial : public Dial {
 public:
  static void describe(Describe<FineDial>& d) {
    d.inherit<Dial>();
    d.type("FineDial");
  }
};

TEST(ComponentLookup, FindsATypeThroughEveryDescribedBaseAndNothingElse) {
  SceneFixture fx(SceneFixture::withoutPhysics());
  fx.types.add<Gauge>();
  fx.types.add<Dial>();
  fx.types.add<FineDial>();
  fx.load(R"({ "objects": [
    { "id": "panel", "components": [ { "type": "BoxCollider" }, { "type": "FineDial", "reading": 3 } ] },
    { "id": "plain", "components": [ { "type": "Gauge", "reading": 1 } ] } ] })");
  SceneObject& panel = fx.object("panel");
  ASSERT_NE(panel.getComponent<Gauge>(), nullptr);
  EXPECT_EQ(panel.getComponent<Gauge>()->reading, 3.0f);
  EXPECT_EQ(panel.getComponent<Dial>(), panel.getComponent<FineDial>());
  EXPECT_EQ(panel.getComponent<Collider>(), panel.getComponent<BoxCollider>());
  EXPECT_EQ(panel.getComponent<SphereCollider>(), nullptr);
  SceneObject& plain = fx.object("plain");
  EXPECT_NE(plain.getComponent<Gauge>(), nullptr);
  EXPECT_EQ(plain.getComponent<Dial>(), nullptr);  // a base is not its derived type
  const Component* box = panel.getComponent<BoxCollider>();
  EXPECT_EQ(componentAs<Behaviour>(box), nullptr);
  EXPECT_EQ(componentAs<Collider>(box), box);
  EXPECT_NE(componentAs<Behaviour>(panel.getComponent<FineDial>()), nullptr);
}

}  // namespace
}  // namespace runner::test
