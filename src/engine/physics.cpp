#include "engine/physics.hpp"

#include "engine/engine.hpp"

namespace runner {

// --- Rigidbody ----------------------------------------------------------------------------------

void Rigidbody::describe(Describe<Rigidbody>& d) {
  d.type("Rigidbody");
  d.onePerObject();
  d.field<&Rigidbody::mass>("mass", FieldRule::NotNegative);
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
  d.field<&Rigidbody::bounciness>("bounciness");
}

Vec3 Rigidbody::velocity() const {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    return p->velocity(*this);
  return velocityWithoutBackend_;
}

void Rigidbody::setVelocity(Vec3 v) {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX) {
    p->setVelocity(*this, v);
    return;
  }
  velocityWithoutBackend_ = v;
}

void Rigidbody::addForce(Vec3 force) {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    p->addForce(*this, force);
}

void Rigidbody::settingsChanged() {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    p->bodyChanged(*this);
}

void Rigidbody::onEnable() {
  if (PhysicsBackend* p = engine().physics()) p->addBody(*this);
}

void Rigidbody::onDisable() {
  if (PhysicsBackend* p = engine().physics()) p->removeBody(*this);
}

// --- Colliders --------------------------------------------------------------------------------

void Collider::describe(Describe<Collider>& d) {
  d.type("Collider");
  d.field<&Collider::isTrigger>("isTrigger");
  d.field<&Collider::center>("center");
  d.field<&Collider::friction>("friction");
}

void Collider::shapeChanged() {
  if (PhysicsBackend* p = engine().physics(); p != nullptr && backendIndex != UINT32_MAX)
    p->colliderChanged(*this);
}

void Collider::onEnable() {
  if (PhysicsBackend* p = engine().physics()) p->addCollider(*this);
}

void Collider::onDisable() {
  if (PhysicsBackend* p = engine().physics()) p->removeCollider(*this);
}

void BoxCollider::describe(Describe<BoxCollider>& d) {
  d.type("BoxCollider");
  d.inherit<Collider>();
  d.field<&BoxCollider::size>("size", FieldRule::NotNegative);
}

void SphereCollider::describe(Describe<SphereCollider>& d) {
  d.type("SphereCollider");
  d.inherit<Collider>();
  d.field<&SphereCollider::radius>("radius", FieldRule::NotNegative);
}

namespace {
constexpr const char* kAxes[] = {"X", "Y", "Z"};
}

void CapsuleCollider::describe(Describe<CapsuleCollider>& d) {
  d.type("CapsuleCollider");
  d.inherit<Collider>();
  d.field<&CapsuleCollider::radius>("radius", FieldRule::NotNegative);
  d.field<&CapsuleCollider::height>("height", FieldRule::NotNegative);
  d.enumField<&CapsuleCollider::direction>("direction", kAxes);
}

bool raycast(Engine& engine, Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
             RaycastHit& hit) {
  hit = RaycastHit{};
  if (PhysicsBackend* p = engine.physics()) return p->raycast(origin, direction, maxDistance, mask, hit);
  return false;
}

}  // namespace runner
