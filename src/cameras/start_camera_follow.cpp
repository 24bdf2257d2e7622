#include "cameras/start_camera_follow.hpp"

#include "engine/easing.hpp"
#include "engine/object.hpp"
#include "engine/time.hpp"

namespace runner {

void StartCameraFollow::onUpdate() {
  if (PlayerScript->start) {
    if (!isFollowing) {
      isFollowing = true;
      timer = 0.0f;
    }
  } else if (!isFollowing) {
    return;
  }
  // A period under way when `start` falls still runs to its end, attachment included.
  timer += time().deltaTime;
  SceneObject& followed = *player;
  const Vec3 goal = followed.position() + offset;
  object().setPosition(easeToward(object().position(), goal, followSpeed, time().deltaTime));
  if (timer >= followDuration) {
    object().setParent(&followed);
    isFollowing = false;
  }
}

}  // namespace runner
