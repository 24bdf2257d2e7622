#pragma once
/// The follow camera: late in each frame, eases toward a point above and behind its target.
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// Moves its own object only. The goal point is taken along the world axes and keeps the
/// camera's own x, so the camera never moves sideways.
class CameraScript : public Behaviour {
 public:
  /// The object followed; a missing one makes the step do nothing.
  Ref<SceneObject> target;
  /// Goal point relative to the target; only y and z are used.
  Vec3 offset{0.0f, 5.0f, -10.0f};
  /// Easing rate, per second.
  float followSpeed = 5.0f;

  static void describe(Describe<CameraScript>& d) {
    d.type("CameraScript");
    d.field<&CameraScript::target>("target");
    d.field<&CameraScript::offset>("offset");
    d.field<&CameraScript::followSpeed>("followSpeed");
  }

 public:
  /// After every frame step, so it sees the target where the target's own step left it.
  void onLateUpdate() override;
};

}  // namespace runner
