#include <algorithm>
#include <cmath>

#include "backends/bullet/bullet_world.hpp"

namespace runner::bullet {

namespace {
// Below this, a dimension would make Bullet's shapes degenerate.
constexpr float kSmallest = 1e-4f;
constexpr float kBoxMargin = 0.04f;
}  // namespace

std::unique_ptr<btCollisionShape> buildShape(const Collider& collider, Vec3 scale) {
  const Vec3 s = glm::abs(scale);
  switch (collider.shape()) {
    case Collider::Shape::Box: {
      const auto& box = static_cast<const BoxCollider&>(collider);
      const Vec3 half = glm::max(glm::abs(box.size) * s * 0.5f, Vec3(kSmallest));
      auto shape = std::make_unique<btBoxShape>(toBt(half));
      // Bullet keeps the margin inside the box; a thin box needs a thinner one.
      shape->setMargin(std::min(kBoxMargin, 0.5f * std::min({half.x, half.y, half.z})));
      return shape;
    }
    case Collider::Shape::Sphere: {
      const auto& sphere = static_cast<const SphereCollider&>(collider);
      const float r = std::max(std::abs(sphere.radius) * std::max({s.x, s.y, s.z}), kSmallest);
      return std::make_unique<btSphereShape>(r);
    }
    case Collider::Shape::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(collider);
      const int axis = std::clamp(capsule.direction, 0, 2);
      // The radius follows the larger of the two scales across the axis, the height the one
      // along it; `height` counts both caps, Bullet's only the straight part between them.
      const float across = axis == 0 ? std::max(s.y, s.z) : axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y);
      const float r = std::max(std::abs(capsule.radius) * across, kSmallest);
      const float straight = std::max(std::abs(capsule.height) * s[axis] - 2.0f * r, 0.0f);
      if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, straight);
      if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, straight);
      return std::make_unique<btCapsuleShape>(r, straight);
    }
    case Collider::Shape::Mesh: break;  // MeshShapes builds these
  }
  return std::make_unique<btSphereShape>(kSmallest);
}

}  // namespace runner::bullet
