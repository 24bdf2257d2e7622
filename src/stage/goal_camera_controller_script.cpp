#include "stage/goal_camera_controller_script.hpp"

namespace runner {

Vec3 GoalCameraControllerScript::goalPoint() const { return {}; }
void GoalCameraControllerScript::onUpdate() {}

}  // namespace runner
