#include "engine/math.hpp"

#include <glm/gtx/euler_angles.hpp>

namespace runner {

Quat eulerDegrees(float x, float y, float z) {
  const Quat qx = glm::angleAxis(glm::radians(x), Vec3(1, 0, 0));
  const Quat qy = glm::angleAxis(glm::radians(y), Vec3(0, 1, 0));
  const Quat qz = glm::angleAxis(glm::radians(z), Vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  const float len = length(forward);
  if (len == 0.0f) return identityRotation();
  const Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  if (length(r) < 1e-6f) {
    // Up and forward are parallel: pick any right axis perpendicular to forward.
    r = glm::cross(std::abs(f.y) < 0.999f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
  }
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace runner
