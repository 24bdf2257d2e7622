/*
 * Connects the physics components to the engine's PhysicsBackend and describes their scene fields.
 * Enabling a component adds it to the backend and disabling removes it; in between, calls are
 * forwarded only if a backend exists and the component's backendIndex is not UINT32_MAX, the value
 * for no record. This code only reads that index.
 */
#include "engine/physics.hpp"

#include <cmath>

#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/world_bounds.hpp"

namespace runner {

// --- Rigidbody ----------------------------------------------------------------------------------

void Rigidbody::describe(Describe<Rigidbody>& d) {
  d.type("Rigidbody");
  d.onePerObject();
  d.field<&Rigidbody::mass>("mass", FieldRange{0.0, kLargestMass});
  d.field<&Rigidbody::drag>("drag");
  d.field<&Rigidbody::angularDrag>("angularDrag");
  d.field<&Rigidbody::useGravity>("useGravity");
  d.field<&Rigidbody::isKinematic>("isKinematic");
  d.field<&Rigidbody::freezeRotationX>("freezeRotationX");
  d.field<&Rigidbody::freezeRotationY>("freezeRotationY");
  d.field<&Rigidbody::freezeRotationZ>("freezeRotationZ");
  d.field<&Rigidbody::freezePositionX>("freezePositionX");
  d.field<&Rigidbody::freezePositionY>("freezePositionY");
  d.field<&Rigidbody::freezePositionZ>("freezePositionZ");
  d.field<&Rigidbody::friction>("friction");
  // Above 1 each bounce would add speed, until the body flies off to infinity.
  d.field<&Rigidbody::bounciness>("bounciness", FieldRange{0.0, 1.0});
}

// Without a backend record, returns the value last stored by setVelocity, or zero.
Vec3 Rigidbody::velocity() const {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    return p->velocity(*this);
  return velocityWithoutBackend_;
}

namespace {
bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void Rigidbody::setVelocity(Vec3 v) {
  // Checked before either path, so a single infinite or not-a-number axis rejects the whole vector
  // and the old velocity stays.
  if (!isFinite(v)) return object().refusedNonFinite("velocity");
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX) {
    p->setVelocity(*this, v);
    return;
  }
  velocityWithoutBackend_ = v;
}

// Unlike a velocity, a force is not kept when the body has no backend record: it is simply
// dropped.
void Rigidbody::addForce(Vec3 force) {
  if (!isFinite(force)) return object().refusedNonFinite("force");
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    p->addForce(*this, force);
}

// The settings are plain public fields, so writing one notifies nobody; call this after changing
// them on a live body.
void Rigidbody::settingsChanged() {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    p->bodyChanged(*this);
}

void Rigidbody::onEnable() {
  // No index test here, unlike in the calls above: this is the call that introduces the body to
  // the backend.
  if (PhysicsBackend* p = engine().physics()) p->addBody(*this);
}

void Rigidbody::onDisable() {
  if (PhysicsBackend* p = engine().physics()) p->removeBody(*this);
}

// --- Colliders --------------------------------------------------------------------------------

void Collider::describe(Describe<Collider>& d) {
  d.type("Collider");
  d.field<&Collider::isTrigger>("isTrigger");
  d.field<&Collider::center>("center", kOffsetRange);
  d.field<&Collider::friction>("friction");
}

void Collider::shapeChanged() {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    p->colliderChanged(*this);
}

// The shapes below do not override this or onDisable, so they all join and leave the world here.
void Collider::onEnable() {
  if (PhysicsBackend* p = engine().physics()) p->addCollider(*this);
}

void Collider::onDisable() {
  if (PhysicsBackend* p = engine().physics()) p->removeCollider(*this);
}

void BoxCollider::describe(Describe<BoxCollider>& d) {
  d.type("BoxCollider");
  // Brings in the shared collider description, so only the size is added here; the other shapes do
  // the same.
  d.inherit<Collider>();
  d.field<&BoxCollider::size>("size", kSizeRange);
}

void SphereCollider::describe(Describe<SphereCollider>& d) {
  d.type("SphereCollider");
  d.inherit<Collider>();
  d.field<&SphereCollider::radius>("radius", kSizeRange);
}

namespace {
// Indexed by CapsuleCollider::direction, so the order is fixed: 0 is X, 1 is Y (the default), 2 is
// Z.
constexpr const char* kAxes[] = {"X", "Y", "Z"};
}

void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
  d.type("CapsuleCollider");
  d.inherit<Collider>();
  d.field<&CapsuleCollider::radius>("radius", kSizeRange);
  d.field<&CapsuleCollider::height>("height", kSizeRange);
  d.enumField<&CapsuleCollider::direction>("direction", kAxes);
}

bool raycast(Engine& engine, Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
             RaycastHit& hit) {
  // Cleared first, so that without a backend the caller gets null pointers and not the result of
  // an earlier cast.
  hit = RaycastHit{};
  if (PhysicsBackend* p = engine.physics()) return p->raycast(origin, direction, maxDistance, mask, hit);
  return false;
}

}  // namespace runner
