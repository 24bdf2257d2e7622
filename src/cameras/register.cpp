/*
 * Registers both camera behaviours, each type through its own add call.
 */
#include "cameras/register.hpp"

#include "cameras/camera_script.hpp"
#include "cameras/start_camera_follow.hpp"

namespace runner {

void registerCameraTypes(TypeRegistry& registry) {
  registry.add<CameraScript>();
  registry.add<StartCameraFollow>();
}

}  // namespace runner
