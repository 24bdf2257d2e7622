#include "stage/goal_camera_controller_script.hpp"

#include "engine/easing.hpp"
#include "engine/object.hpp"
#include "engine/time.hpp"

namespace runner {

namespace {
constexpr Vec3 kWorldUp{0.0f, 1.0f, 0.0f};
/// Height above the player's position that the goal view aims at.
constexpr float kLookHeight = 1.5f;
}  // namespace

Vec3 GoalCameraControllerScript::goalPoint(const SceneObject& character) const {
  return character.position() + character.right() * offset.x + kWorldUp * offset.y +
         character.forward() * offset.z;
}

void GoalCameraControllerScript::onUpdate() {
  if (!moveToGoalView) return;
  // Detach first: an opening camera on the same object may have attached it to the player again.
  object().setParent(nullptr);
  const SceneObject& character = *player;
  object().setPosition(
      easeToward(object().position(), goalPoint(character), moveSpeed, time().deltaTime));
  object().lookAt(character.position() + kWorldUp * kLookHeight, kWorldUp);
}

}  // namespace runner
