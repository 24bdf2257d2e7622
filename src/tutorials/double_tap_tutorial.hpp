#pragma once
/// The first double-tap hint: a finger taps at a fixed spot the first time the character is off
/// the ground.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"
#include "player/player_script.hpp"

namespace runner {

/// Plays its hint once, in the first frame in which the player's `isGround` reads false, whether
/// or not the run has begun. The finger taps by shrinking its x and y scale. No reference is
/// tested.
class DoubleTapTutorial : public Behaviour {
 public:
  /// The player; its `isGround` is read every frame. Must be set in the scene.
  Ref<PlayerScript> playerScript;
  /// The finger image: shown, placed, scaled, then hidden. Must be set in the scene.
  Ref<SceneObject> fingerImage;
  /// Marks the spot: the finger is put at its world position. Must be set in the scene.
  Ref<SceneObject> tapPosition;

  /// Fields as scenes name them, in declaration order; private state for traces.
  static void describe(Describe<DoubleTapTutorial>& d) {
    d.type("DoubleTapTutorial");
    d.field<&DoubleTapTutorial::playerScript>("playerScript");
    d.field<&DoubleTapTutorial::fingerImage>("fingerImage");
    d.field<&DoubleTapTutorial::tapPosition>("tapPosition");
    d.state<&DoubleTapTutorial::tutorialShown>("tutorialShown");
    d.state<&DoubleTapTutorial::wasGrounded>("wasGrounded");
  }

 protected:
  /// Once per frame: starts the hint the first time the character is seen off the ground.
  void onUpdate() override;

 private:
  Sequence PlayDoubleTap();

  bool tutorialShown = false;
  // Despite its name: true once the character has been seen off the ground; never cleared.
  bool wasGrounded = false;
};

}  // namespace runner
