#pragma once
/// ObstacleReaction: an obstacle the character runs into is knocked aside and fades away.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// On an obstacle's object, beside its trigger; presentation only (it moves, turns, fades and at
/// last hides the `look`, a child that draws the obstacle, never the object or its trigger, so
/// the hit and the slow-down are the game's as ever). When the character's collider (tag
/// "Player") enters the trigger, the look is thrown ahead and to the side away from the
/// character (to +x when it is square on), `distance` units out, `ahead` units on and up to
/// `height`, tumbling over, while its colour fades out; after `duration` seconds it is hidden.
/// Once only.
class ObstacleReaction : public Behaviour {
 public:
  /// The child drawn as the obstacle; not tested, the scene must set it.
  Ref<SceneObject> look;
  /// Seconds from the hit until the look is gone.
  float duration = 0.35f;
  /// How far to the side the look is thrown.
  float distance = 3.0f;
  /// How far ahead (along +z, the way the character runs) it is thrown.
  float ahead = 2.5f;
  /// How high the throw carries it at its middle.
  float height = 1.0f;
  /// How far it tumbles over, degrees.
  float tumble = 75.0f;

  static void describe(Describe<ObstacleReaction>& d);

 protected:
  void onTriggerEnter(const Contact& contact) override;
  void onUpdate() override;

 private:
  bool knocked = false;
  /// Seconds since the hit.
  float timer = 0.0f;
  /// +1 thrown to +x, −1 to −x.
  float side = 1.0f;
};

}  // namespace runner
