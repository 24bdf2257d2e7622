#pragma once
/// The opening tutorial: a finger on the UI demonstrates the swipe and the double tap, over and
/// over, until the run begins.
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"
#include "engine/sequence.hpp"
#include "engine/ui.hpp"
#include "player/player_script.hpp"

namespace runner {

/// Loops a swipe demonstration (with `swipeText`) and a double-tap demonstration (with
/// `tapText`) until the player's `start` flag is found true; then hides the finger and both
/// labels for good. Touches nothing but its finger image and labels; no reference is tested.
class FingerTutorial : public Behaviour {
 public:
  /// The finger image: the swipe moves its anchored position, the taps its object's local scale;
  /// its object is hidden at the end. Must be set in the scene.
  Ref<RectTransform> fingerImage;
  /// The player; only `start` is read. Must be set in the scene.
  Ref<PlayerScript> playerScript;
  // The editor shows the next three under the heading "説明テキスト" (explanation texts).
  /// Label shown during the swipe. Must be set in the scene.
  Ref<SceneObject> swipeText;
  /// Label shown from the start of the double tap until 2 s after its end. Must be set.
  Ref<SceneObject> tapText;
  /// A panel the scene assigns; this behaviour never reads, shows or hides it.
  Ref<SceneObject> paneru;
  // The editor shows the next four under the heading "指の動き設定" (finger motion settings).
  /// How far the finger travels along +x of its anchored position in a swipe (negative: left).
  float swipeDistance = 150.0f;
  /// One stroke out or back takes 1 / swipeSpeed seconds.
  float swipeSpeed = 2.0f;
  /// Factor on the finger's scale at the bottom of a tap.
  float tapScaleFactor = 0.8f;
  /// Seconds of each scale change of a tap (down, and back up).
  float tapDuration = 0.15f;

  /// Fields as scenes name them, in declaration order; private state for traces.
  static void describe(Describe<FingerTutorial>& d) {
    d.type("FingerTutorial");
    d.field<&FingerTutorial::fingerImage>("fingerImage");
    d.field<&FingerTutorial::playerScript>("playerScript");
    d.field<&FingerTutorial::swipeText>("swipeText");
    d.field<&FingerTutorial::tapText>("tapText");
    d.field<&FingerTutorial::paneru>("paneru");
    d.field<&FingerTutorial::swipeDistance>("swipeDistance");
    d.field<&FingerTutorial::swipeSpeed>("swipeSpeed");
    d.field<&FingerTutorial::tapScaleFactor>("tapScaleFactor");
    d.field<&FingerTutorial::tapDuration>("tapDuration");
    d.state<&FingerTutorial::startPos>("startPos");
  }

 protected:
  /// Takes the finger's rest point, hides both labels and begins the loop.
  void onStart() override;

 private:
  Sequence PlayLoopTutorial();
  Sequence PlaySwipe();
  Sequence PlayDoubleTap();

  Vec2 startPos{0.0f, 0.0f};
};

}  // namespace runner
