/*
 * Eases an object toward a followed one; a target at (3, 1, 20) with offset (0, 5, -10) gives goal
 * y 6, z 10.
 */
#include "cameras/camera_script.hpp"

#include "engine/easing.hpp"
#include "engine/object.hpp"
#include "engine/time.hpp"

namespace runner {

void CameraScript::onLateUpdate() {
  const SceneObject* followed = target.get();
  if (followed == nullptr) return;
  const Vec3 current = object().position();
  const Vec3 at = followed->position();
  const Vec3 goal(current.x, at.y + offset.y, at.z + offset.z);
  object().setPosition(easeToward(current, goal, followSpeed, time().deltaTime));
}

}  // namespace runner
