#pragma once
/// The falling hint: a finger presses at a fixed spot on the second, third and fourth time the
/// character leaves the ground.
#include <cstdint>

#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"
#include "player/player_script.hpp"

namespace runner {

/// Counts every time the player's `isGround` falls and starts a run of its hint at counts 2, 3
/// and 4, without waiting for a run still playing (overlapping runs share the finger). The finger
/// presses by moving down and fading. No reference is tested.
class TutorialFoll : public Behaviour {
 public:
  /// The player; its `isGround` is read every frame. Must be set in the scene.
  Ref<PlayerScript> playerScript;
  /// The finger image; its object must carry a UI image, whose colour is changed. Must be set.
  Ref<SceneObject> fingerImage;
  /// Marks the spot: its world position is the finger's rest point. Must be set in the scene.
  Ref<SceneObject> tapPosition;

  /// Fields as scenes name them, in declaration order; private state for traces.
  static void describe(Describe<TutorialFoll>& d) {
    d.type("TutorialFoll");
    d.field<&TutorialFoll::playerScript>("playerScript");
    d.field<&TutorialFoll::fingerImage>("fingerImage");
    d.field<&TutorialFoll::tapPosition>("tapPosition");
    d.state<&TutorialFoll::groundExitCount>("groundExitCount");
    d.state<&TutorialFoll::wasGrounded>("wasGrounded");
  }

 protected:
  /// Once per frame: counts a departure from the ground and starts the hint at counts 2 to 4.
  void onUpdate() override;

 private:
  Sequence PlayDoubleTap();

  std::int32_t groundExitCount = 0;
  // Starts true, so a character already in the air in the first frame counts as one exit.
  bool wasGrounded = true;
};

}  // namespace runner
