#pragma once
/// The opening camera: still until the run starts, then eases after the player and attaches to it.
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "player/player_script.hpp"

namespace runner {

/// Follows in periods of `followDuration` seconds while the player's `start` is up; each period
/// ends by attaching the camera to the player (keeping its world placement), so from the first
/// one on the player carries it and the easing keeps pulling it toward the offset point.
class StartCameraFollow : public Behaviour {
 public:
  /// The player character: its position is read and it becomes the camera's parent. Not tested.
  Ref<SceneObject> player;
  /// Goal point relative to the player, along the world axes.
  Vec3 offset{0.0f, 2.0f, -5.0f};
  /// Easing rate, per second.
  float followSpeed = 2.0f;
  /// Length of one follow period, seconds.
  float followDuration = 2.0f;
  /// The player behaviour whose `start` flag is read. Not tested.
  Ref<runner::PlayerScript> PlayerScript;

 private:
  /// Seconds since the current follow period began.
  float timer = 0.0f;
  /// A follow period is under way.
  bool isFollowing = false;

 public:
  static void describe(Describe<StartCameraFollow>& d) {
    d.type("StartCameraFollow");
    d.field<&StartCameraFollow::player>("player");
    d.field<&StartCameraFollow::offset>("offset");
    d.field<&StartCameraFollow::followSpeed>("followSpeed");
    d.field<&StartCameraFollow::followDuration>("followDuration");
    d.field<&StartCameraFollow::PlayerScript>("PlayerScript", FieldRule::ReadEveryFrame);
    d.state<&StartCameraFollow::timer>("timer");
    d.state<&StartCameraFollow::isFollowing>("isFollowing");
  }

 public:
  /// Once per frame, among the other frame steps (in no fixed order with the player's).
  void onUpdate() override;
};

}  // namespace runner
