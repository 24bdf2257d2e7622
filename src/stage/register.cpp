#include "stage/register.hpp"

#include "stage/camera_script.hpp"
#include "stage/game_manager.hpp"
#include "stage/goal_camera_controller_script.hpp"
#include "stage/start_camera_follow.hpp"

namespace runner {

void registerStageTypes(TypeRegistry& registry) {
  registry.add<GameManager>();
  registry.add<GoalCameraControllerScript>();
  registry.add<CameraScript>();
  registry.add<StartCameraFollow>();
}

}  // namespace runner
