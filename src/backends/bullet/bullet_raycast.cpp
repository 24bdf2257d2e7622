#include <cmath>

#include "backends/bullet/bullet_world.hpp"

namespace runner::bullet {

namespace {

// Beyond this a ray's far end would lose all precision (and "no limit" is passed as infinity).
constexpr float kLongestRay = 1.0e5f;

// The nearest hit on a collider whose object's layer is in the mask. Layers are checked per
// collider, not per Bullet object, since a body's children may sit on different layers.
struct LayerRay final : btCollisionWorld::ClosestRayResultCallback {
  LayerRay(const BulletWorld& w, LayerMask m, const btVector3& from, const btVector3& to)
      : ClosestRayResultCallback(from, to), world(w), mask(m) {}

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
    const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
    const std::uint32_t c = world.colliderOf(result.m_collisionObject, child);
    if (c == kNone || !mask.contains(world.layerOf(c))) return m_closestHitFraction;
    collider = c;
    return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
  }

  const BulletWorld& world;
  LayerMask mask;
  std::uint32_t collider = kNone;
};

}  // namespace

bool BulletWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit& hit) {
  const float length = runner::length(direction);
  if (!(length > 0.0f) || !(maxDistance > 0.0f) || mask.bits == 0) return false;
  const float reach = std::min(maxDistance, kLongestRay);
  const btVector3 from = toBt(origin);
  const btVector3 to = toBt(origin + direction * (reach / length));
  LayerRay ray(*this, mask, from, to);
  world_.rayTest(from, to, ray);
  if (!ray.hasHit() || ray.collider == kNone) return false;
  const ColliderRecord& rec = colliders_[ray.collider];
  hit.object = rec.object.get();
  hit.collider = rec.collider;
  hit.point = toVec3(ray.m_hitPointWorld);
  hit.distance = ray.m_closestHitFraction * reach;
  return true;
}

}  // namespace runner::bullet
