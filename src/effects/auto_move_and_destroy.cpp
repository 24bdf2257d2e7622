#include "effects/auto_move_and_destroy.hpp"

#include "engine/time.hpp"

namespace runner {

void AutoMoveAndDestroy::onStart() { destroy(&object(), lifeTime); }

void AutoMoveAndDestroy::onUpdate() {
  // Local +x: the object's rotation turns the step, its scale does not stretch it.
  object().translate(Vec3(moveSpeed * time().deltaTime, 0.0f, 0.0f));
}

}  // namespace runner
