#pragma once
/// AutoMoveAndDestroy: slides its object along its own right axis and removes it after a lifetime.
#include "engine/component.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// Moves its object `moveSpeed` units per second along the object's own +x axis, and asks for
/// the object's destruction `lifeTime` seconds after the behaviour starts.
class AutoMoveAndDestroy : public Behaviour {
 public:
  /// Speed along the object's own right axis, world units per second.
  float moveSpeed = 2.0f;
  /// Seconds from the start step until the object is destroyed.
  float lifeTime = 3.0f;

  static void describe(Describe<AutoMoveAndDestroy>& d) {
    d.type("AutoMoveAndDestroy");
    d.field<&AutoMoveAndDestroy::moveSpeed>("moveSpeed");
    d.field<&AutoMoveAndDestroy::lifeTime>("lifeTime");
  }

 protected:
  /// Requests the delayed destruction, once.
  void onStart() override;
  /// Translates by moveSpeed × frame time in the object's own axes.
  void onUpdate() override;
};

}  // namespace runner
