#pragma once
/// The goal camera: swings its object to a view of the character once the stage is cleared.
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// Idle until `moveToGoalView` rises; from then on, in every frame, detaches its object from any
/// parent, eases it toward a viewpoint given in the player's own axes and aims it 1.5 units above
/// the player.
class GoalCameraControllerScript : public Behaviour {
 public:
  /// The player character; its position, right and forward directions are read. Not tested.
  Ref<SceneObject> player;
  /// Goal viewpoint: x along the player's right, y along world up, z along the player's forward.
  Vec3 offset{3.0f, 2.0f, -3.0f};
  /// Easing rate, per second.
  float moveSpeed = 3.0f;
  /// Kept for the scene's sake; the turn toward the player is immediate.
  float rotateSpeed = 3.0f;
  /// Raised by the stage manager in every frame of a cleared stage; nothing lowers it.
  bool moveToGoalView = false;

  static void describe(Describe<GoalCameraControllerScript>& d) {
    d.type("GoalCameraControllerScript");
    d.field<&GoalCameraControllerScript::player>("player");
    d.field<&GoalCameraControllerScript::offset>("offset");
    d.field<&GoalCameraControllerScript::moveSpeed>("moveSpeed");
    d.field<&GoalCameraControllerScript::rotateSpeed>("rotateSpeed");
    d.field<&GoalCameraControllerScript::moveToGoalView>("moveToGoalView");
  }

 public:
  /// Once per frame: the swing, while `moveToGoalView` is true.
  void onUpdate() override;

 private:
  /// The goal viewpoint for the player's current placement, computed anew each frame.
  Vec3 goalPoint(const SceneObject& character) const;
};

}  // namespace runner
