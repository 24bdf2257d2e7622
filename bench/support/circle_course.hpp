#pragma once
// The physics benchmarks' course, shared with the allocation tests: one body (a capsule with
// frozen rotation, as the character) running circles at 6 m/s over a square floor of N static
// 1 m boxes and through 20 trigger volumes spaced around its circle.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/builtin_types.hpp"
#include "engine/engine.hpp"
#include "host/core/host.hpp"

namespace runner::bench {

constexpr float kStep = 0.02f;
constexpr float kRadius = 3.0f;   // of the body's circle; fits the smallest floor
constexpr float kSpeed = 6.0f;    // m/s along the circle
constexpr int kTriggers = 20;

// How the runner's colliders sit on it: a capsule centred on its object (the character), the
// same capsule with its centre 1 m up (the object at its feet), or that one plus a sphere on a
// child object half a metre ahead (a compound of two).
enum class Build : std::int64_t { Centred, WithACentre, TwoColliders };

struct Course {
  TypeRegistry types;
  std::unique_ptr<HostCore> host;
  Rigidbody* runner = nullptr;

  explicit Course(int boxes, Build build = Build::Centred) {
    registerEngineTypes(types);
    host = std::make_unique<HostCore>(types);
    Engine& engine = host->engine();
    engine.physics()->setGravity(Vec3(0, -9.81f, 0));
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(boxes))));
    for (int i = 0; i < boxes; ++i) {
      SceneObject& tile = engine.createObject("tile");
      tile.setPosition(Vec3(static_cast<float>(i % side) - 0.5f * static_cast<float>(side) + 0.5f, -0.5f,
                            static_cast<float>(i / side) - 0.5f * static_cast<float>(side) + 0.5f));
      engine.addComponent<BoxCollider>(tile);
    }
    for (int i = 0; i < kTriggers; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kTriggers;
      SceneObject& gate = engine.createObject("gate");
      gate.setPosition(Vec3(kRadius * std::cos(a), 1.0f, kRadius * std::sin(a)));
      auto& box = engine.addComponent<BoxCollider>(gate);
      box.size = Vec3(0.5f, 2.0f, 0.5f);
      box.isTrigger = true;
      box.shapeChanged();
    }
    SceneObject& player = engine.createObject("player");
    const bool centred = build == Build::Centred;
    player.setPosition(Vec3(kRadius, centred ? 1.0f : 0.0f, 0.0f));
    runner = &engine.addComponent<Rigidbody>(player);
    runner->freezeRotationX = runner->freezeRotationY = runner->freezeRotationZ = true;
    runner->settingsChanged();
    auto& capsule = engine.addComponent<CapsuleCollider>(player);
    if (!centred) {
      capsule.center = Vec3(0, 1, 0);
      capsule.shapeChanged();
    }
    if (build == Build::TwoColliders) {
      SceneObject& foot = engine.createObject("foot");
      foot.setParent(&player);
      foot.setLocalPosition(Vec3(0, 0, 0.5f));
      auto& sphere = engine.addComponent<SphereCollider>(foot);
      sphere.radius = 0.25f;
      sphere.center = Vec3(0, 0.25f, 0);
      sphere.shapeChanged();
    }
  }
};

// Steers the runner along its circle (the fall speed is the body's own) and steps once.
class Lap {
 public:
  explicit Lap(Course& course) : course_(course), physics_(*course.host->engine().physics()) {
    events_.reserve(256);
  }
  void step() {
    angle_ += kSpeed / kRadius * kStep;
    const float y = course_.runner->velocity().y;
    course_.runner->setVelocity(Vec3(-std::sin(angle_) * kSpeed, y, std::cos(angle_) * kSpeed));
    events_.clear();
    physics_.step(kStep, {}, events_);
    heard_ += events_.size();
  }
  std::size_t heard() const { return heard_; }
  void resetHeard() { heard_ = 0; }

 private:
  Course& course_;
  PhysicsBackend& physics_;
  std::vector<PhysicsEvent> events_;
  float angle_ = 0.0f;
  std::size_t heard_ = 0;
};

}  // namespace runner::bench
