#pragma once
/// The trigger hint: when the player's collider enters this object's trigger volume, a label
/// appears and a finger taps six times.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"
#include "player/player_script.hpp"

namespace runner {

/// Armed until a collider tagged "Player" enters the trigger volume of its object; then shows
/// `tapText` while the finger taps, once in its life. The finger reference is tested (without a
/// finger only the label plays); the others are not.
class TutorialTrigger : public Behaviour {
 public:
  /// Label shown while the hint plays. Must be set in the scene.
  Ref<SceneObject> tapText;
  /// The finger image; its local position jumps between its rest point and 50 units below.
  /// May be missing.
  Ref<SceneObject> fingerImage;
  /// The player; its `start` is read once the finger is done. Must be set in the scene.
  Ref<PlayerScript> playerScript;

  /// Fields as scenes name them, in declaration order; private state for traces.
  static void describe(Describe<TutorialTrigger>& d) {
    d.type("TutorialTrigger");
    d.field<&TutorialTrigger::tapText>("tapText");
    d.field<&TutorialTrigger::fingerImage>("fingerImage");
    d.field<&TutorialTrigger::playerScript>("playerScript");
    d.state<&TutorialTrigger::hasTriggered>("hasTriggered");
  }

 protected:
  /// After a physics step in which another collider entered this object's trigger volume:
  /// starts the hint the first time that collider is tagged "Player".
  void onTriggerEnter(const Contact& contact) override;

 private:
  Sequence ShowDoubleTapTutorial();
  Sequence PlayDoubleTap();

  bool hasTriggered = false;
};

}  // namespace runner
