/*
 * Adds the stage manager and the goal camera to the caller's type registry.
 */
#include "stage/register.hpp"

#include "stage/game_manager.hpp"
#include "stage/goal_camera_controller_script.hpp"

namespace runner {

void registerStageTypes(TypeRegistry& registry) {
  registry.add<GameManager>();
  registry.add<GoalCameraControllerScript>();
}

}  // namespace runner
