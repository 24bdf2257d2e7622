#pragma once
/// DistanceUIManager: the progress bar with markers for the character and the damage zone.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class RectTransform;

/// On a UI object. Places two markers, anchored at the bar's horizontal centre, at the fraction
/// of the course (start z to goal z, clamped to [0, 1]) that the character and the damage zone
/// have covered. The course length and the bar width are fixed when the behaviour starts; a
/// missing start or goal then logs one warning and leaves the bar off for good.
class DistanceUIManager : public Behaviour {
 public:
  static void describe(Describe<DistanceUIManager>& d);

 protected:
  /// Reads the course length and the bar width once.
  void onStart() override;
  /// Moves both markers along x; their y is never touched.
  void onUpdate() override;

 private:
  // UI
  /// The bar's background; its width is read when the behaviour starts.
  Ref<RectTransform> background;
  /// Marker of the character.
  Ref<RectTransform> playerMarker;
  /// Marker of the damage zone.
  Ref<RectTransform> wallMarker;
  // Objects
  /// The player character.
  Ref<SceneObject> player;
  /// The damage zone.
  Ref<SceneObject> wall;
  /// The start of the course; read again every frame.
  Ref<SceneObject> startTransform;
  /// The goal of the course; read once, when the behaviour starts.
  Ref<SceneObject> goalTransform;

  /// goal z − start z at start-up; the bar stays off while it is not positive.
  float mapLength = 0.0f;
  /// The bar's width at start-up, UI units.
  float barWidth = 0.0f;
};

}  // namespace runner
