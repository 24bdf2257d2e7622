#pragma once
/// The physics the game sees: rigid bodies, colliders, layers, ray casts and contact events.
/// A backend (Bullet) implements PhysicsBackend; the components forward to it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/component.hpp"
#include "engine/reflect.hpp"

namespace runner {

class Rigidbody;
class Collider;

/// What a ray cast found.
struct RaycastHit {
  SceneObject* object = nullptr;
  Collider* collider = nullptr;
  Vec3 point{0.0f};
  float distance = 0.0f;
};

/// One event of a physics step, for one receiving object. A pair that begins touching gives two
/// events, one for each side.
struct PhysicsEvent {
  enum class Kind : std::uint8_t { ContactBegin, ContactEnd, TriggerEnter, TriggerStay, TriggerExit };
  Kind kind = Kind::ContactBegin;
  /// The object whose behaviours get the call.
  Ref<SceneObject> receiver;
  /// The other side; missing when it was destroyed (its tag and layer are kept below).
  Ref<SceneObject> otherObject;
  Ref<Collider> otherCollider;
  std::string otherTag;
  int otherLayer = 0;
};

/// The engine's physics world. One per engine; the engine tells it which components are live.
class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;
  /// A collider or body joins the world (its object became active) or leaves it (hidden or
  /// destroyed). Leaving while touching ends those contacts in the next step.
  virtual void addCollider(Collider& collider) = 0;
  virtual void removeCollider(Collider& collider) = 0;
  virtual void addBody(Rigidbody& body) = 0;
  virtual void removeBody(Rigidbody& body) = 0;
  /// A collider's shape, centre or trigger flag changed.
  virtual void colliderChanged(Collider& collider) = 0;
  /// A body's settings (mass, kinematic, gravity, freezing, drag) changed.
  virtual void bodyChanged(Rigidbody& body) = 0;

  /// One fixed step of `dt` seconds: pushes the transforms of `moved` (objects written by code
  /// since the last step; a moved object moves its children too) to their bodies and colliders,
  /// steps, writes the results back to the objects, and appends the step's events in a stable
  /// order.
  virtual void step(float dt, std::span<const Ref<SceneObject>> moved,
                    std::vector<PhysicsEvent>& events) = 0;
  /// After a frame's code has run: pushes the transforms of `moved` (as a step does) and takes
  /// each dynamic body that code moved out of the scenery it now overlaps, by position alone,
  /// writing the new position back to its object. No step, no events: contacts and triggers are
  /// the next step's to find.
  virtual void settle(std::span<const Ref<SceneObject>> moved) = 0;

  virtual Vec3 velocity(const Rigidbody& body) const = 0;
  virtual void setVelocity(Rigidbody& body, Vec3 velocity) = 0;
  /// A force that acts over the next fixed step only.
  virtual void addForce(Rigidbody& body, Vec3 force) = 0;
  /// The nearest hit along the ray within `maxDistance` on a layer in `mask`.
  virtual bool raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                       RaycastHit& hit) = 0;
  virtual void setGravity(Vec3 gravity) = 0;
};

/// A rigid body: moved by the physics between frames; code may also set its object's position
/// (the body follows before the next step and keeps its velocity).
class Rigidbody : public Component {
 public:
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
  bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
  float friction = 0.0f;
  float bounciness = 0.0f;

  Vec3 velocity() const;
  /// Replaces all three axes of the velocity.
  void setVelocity(Vec3 v);
  /// Adds a force (mass × acceleration) that acts over the next physics step only.
  void addForce(Vec3 force);
  /// Tell the backend that a setting above changed.
  void settingsChanged();

  /// For the backend: its own record of this body.
  std::uint32_t backendIndex = UINT32_MAX;

  static void describe(Describe<Rigidbody>& d);

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  Vec3 velocityWithoutBackend_{0.0f};
};

/// Base of the collider shapes. A collider without a rigid body on its object or a parent is
/// static. Triggers report enter / stay / exit instead of solid contacts.
class Collider : public Component {
 public:
  enum class Shape : std::uint8_t { Box, Sphere, Capsule, Mesh };
  bool isTrigger = false;
  Vec3 center{0.0f};
  float friction = 0.6f;

  virtual Shape shape() const = 0;
  /// Tell the backend that the shape, centre or trigger flag changed.
  void shapeChanged();

  /// For the backend.
  std::uint32_t backendIndex = UINT32_MAX;

  static void describe(Describe<Collider>& d);

 protected:
  void onEnable() override;
  void onDisable() override;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1.0f};
  Shape shape() const override { return Shape::Box; }
  static void describe(Describe<BoxCollider>& d);
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  Shape shape() const override { return Shape::Sphere; }
  static void describe(Describe<SphereCollider>& d);
};

/// A capsule along its object's local y axis (direction 1), x (0) or z (2).
class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;
  std::int32_t direction = 1;
  Shape shape() const override { return Shape::Capsule; }
  static void describe(Describe<CapsuleCollider>& d);
};

/// Ray cast through the engine's physics world.
bool raycast(Engine& engine, Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
             RaycastHit& hit);

}  // namespace runner
