#pragma once
/// ScreenSpaceHealthBar: keeps a UI element over a moving object of the 3D world.
#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class RectTransform;

/// On a UI object under a screen-space canvas (whose world coordinates are screen pixels). Every
/// frame puts its own rectangle at the main camera's projection of the target's position plus
/// `offset`, whether or not that point is in view. Moves the element only.
class ScreenSpaceHealthBar : public Behaviour {
 public:
  /// The world object the element stays over; when missing the element stays where it is.
  Ref<SceneObject> target;
  /// Added to the target's position along the world axes before the projection.
  Vec3 offset{0.0f, 2.0f, 0.0f};

  static void describe(Describe<ScreenSpaceHealthBar>& d);

 protected:
  /// Takes the rectangle of its own object.
  void onStart() override;
  /// Projects and places; a missing main camera or rectangle ends the step and logs it.
  void onUpdate() override;

 private:
  /// The UI rectangle of this behaviour's own object; missing until the start step.
  Ref<RectTransform> rectTransform;
};

}  // namespace runner
